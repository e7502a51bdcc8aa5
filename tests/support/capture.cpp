// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture.h"

#include "progress.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

static int temp_fd()
{
	char name[] = "/tmp/tvdetect-capture.XXXXXX";
	int fd = mkstemp(name);
	if (fd < 0)
		throw std::runtime_error("mkstemp failed");
	unlink(name);
	return fd;
}

static std::string slurp(int fd)
{
	std::string text;
	char buf[4096];
	ssize_t n;
	lseek(fd, 0, SEEK_SET);
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		text.append(buf, (size_t)n);
	return text;
}

Capture::Capture()
{
	fflush(stdout);
	fflush(stderr);
	file_out_ = temp_fd();
	file_err_ = temp_fd();
	saved_out_ = dup(1);
	saved_err_ = dup(2);
	dup2(file_out_, 1);
	dup2(file_err_, 2);
	saved_report_ = g_report;
	g_report = tvdetect_progress;
}

void Capture::stop()
{
	if (saved_out_ < 0)
		return;
	// Standard output is flushed here, as exit would; standard error is
	// not, so a reader that leaves lines in its buffer is caught.
	fflush(stdout);
	g_report = saved_report_;
	dup2(saved_out_, 1);
	dup2(saved_err_, 2);
	close(saved_out_);
	close(saved_err_);
	saved_out_ = saved_err_ = -1;
	out = slurp(file_out_);
	err = slurp(file_err_);
	close(file_out_);
	close(file_err_);
}

Capture::~Capture()
{
	stop();
}
