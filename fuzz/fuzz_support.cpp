// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz_support.h"
#include "progress.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Creates one input file and two sink files per process and reuses them for each run. fuzz_setup
// must come first, since the other calls use input_fd and the sinks without checking them. A run
// then writes the input, resets the sinks, calls the program and reads back what it printed.
static char input_path[64];
static int input_fd = -1;
static FILE *out_sink;
static FILE *err_sink;

// A memory file system when there is one: the targets write every input
// and empty both sinks once per run.
static const char *temp_dir(void)
{
	const char *dir = getenv("TMPDIR");

	// At most 39 characters, the 21 of "/tvdetect-fuzz-XXXXXX" and the terminator make 61 bytes,
	// which fit the 64-byte path buffers.
	if (dir != NULL && *dir != '\0' && strlen(dir) < 40)
		return dir;
	if (access("/dev/shm", W_OK) == 0)
		return "/dev/shm";
	return "/tmp";
}

static int new_temp(char *path, size_t size)
{
	int fd;

	snprintf(path, size, "%s/tvdetect-fuzz-XXXXXX", temp_dir());
	fd = mkstemp(path);
	if (fd < 0)
		fuzz_fail(__FILE__, __LINE__, "mkstemp");
	return fd;
}

static FILE *new_sink(void)
{
	char path[64];
	int fd = new_temp(path, sizeof(path));
	FILE *fp;

	// The open descriptor keeps the file alive, so a sink needs no removal at exit.
	unlink(path);
	fp = fdopen(fd, "w+");
	if (fp == NULL)
		fuzz_fail(__FILE__, __LINE__, "fdopen");
	return fp;
}

static void remove_input(void)
{
	unlink(input_path);
}

void fuzz_setup(void)
{
	if (input_fd >= 0)
		return;
	input_fd = new_temp(input_path, sizeof(input_path));
	out_sink = new_sink();
	err_sink = new_sink();
	stdout = out_sink;
	stderr = err_sink;
	// The readers print what they print in tvdetect's run.
	g_report = tvdetect_progress;
	atexit(remove_input);
}

const char *fuzz_input_path(void)
{
	return input_path;
}

void fuzz_write_input(const uint8_t *data, size_t size)
{
	size_t done = 0;
	ssize_t n;

	if (ftruncate(input_fd, 0) != 0)
		fuzz_fail(__FILE__, __LINE__, "ftruncate");
	while (done < size) {
		n = pwrite(input_fd, data + done, size - done, (off_t)done);
		if (n <= 0)
			fuzz_fail(__FILE__, __LINE__, "pwrite");
		done += (size_t)n;
	}
}

static void sink_reset(FILE *fp)
{
	// Buffered text must reach the file before the cut, or a later flush would put it into the
	// next run's text.
	fflush(fp);
	clearerr(fp);
	if (ftruncate(fileno(fp), 0) != 0)
		fuzz_fail(__FILE__, __LINE__, "ftruncate");
	// Without this the next print would land at the old offset, behind a gap of zero bytes.
	rewind(fp);
}

void fuzz_sinks_reset(void)
{
	sink_reset(out_sink);
	sink_reset(err_sink);
}

static std::string sink_text(FILE *fp)
{
	std::string text;
	char buf[4096];
	off_t off = 0;
	ssize_t n;

	fflush(fp);
	// pread leaves the file offset where the stream's next write needs it.
	while ((n = pread(fileno(fp), buf, sizeof(buf), off)) > 0) {
		text.append(buf, (size_t)n);
		off += n;
	}
	return text;
}

std::string fuzz_out_text(void)
{
	return sink_text(out_sink);
}

std::string fuzz_err_text(void)
{
	return sink_text(err_sink);
}

void fuzz_fail(const char *file, int line, const char *what)
{
	// By now stderr may be a sink, so the message goes straight to descriptor 2.
	dprintf(2, "%s:%d: check failed: %s\n", file, line, what);
	abort();
}
