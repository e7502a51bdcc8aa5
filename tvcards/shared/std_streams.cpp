// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/std_streams.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/types.h>

namespace tvcards
{

namespace
{

bool closed_at_start[3];

ssize_t closed_read(void *, char *, size_t)
{
	errno = EBADF;
	return -1;
}

ssize_t closed_write(void *, const char *, size_t)
{
	errno = EBADF;
	return -1;
}

// A stream that stands for a closed descriptor: unbuffered, so that the
// first write fails at once and ferror says so.
FILE *closed_stream(const char *mode)
{
	cookie_io_functions_t io = { closed_read, closed_write, nullptr,
				     nullptr };
	FILE *fp = fopencookie(nullptr, mode, io);

	if (fp != nullptr)
		setvbuf(fp, nullptr, _IONBF, 0);
	return fp;
}

} // namespace

bool hold_closed_streams()
{
	FILE **streams[3] = { &stdin, &stdout, &stderr };
	const char *modes[3] = { "r", "w", "w" };

	for (int fd = 0; fd < 3; fd++) {
		closed_at_start[fd] = fcntl(fd, F_GETFD) < 0 && errno == EBADF;
		if (!closed_at_start[fd])
			continue;
		FILE *fp = closed_stream(modes[fd]);
		if (fp == nullptr)
			return false;
		*streams[fd] = fp;
	}
	return true;
}

bool std_stream_closed(int fd)
{
	return fd >= 0 && fd < 3 && closed_at_start[fd];
}

} // namespace tvcards
