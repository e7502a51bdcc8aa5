#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

long ms_since(const struct timespec &start)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - start.tv_sec) * 1000 +
	       (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether FD is still the directory at DIR.
bool still_there(int fd, const std::string &dir)
{
	struct stat held, there;

	return fstat(fd, &held) == 0 && stat(dir.c_str(), &there) == 0 &&
	       held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

} // namespace

LockResult lock_dir(const std::string &dir, bool shared, bool create,
		    long wait_ms, int &fd, std::string &err)
{
	const int how = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
	struct timespec start, nap = { 0, 1000000 };
	LockResult r = LockResult::failed;

	fd = -1;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		if (fd < 0 && create && mkdir(dir.c_str(), 0755) != 0 &&
		    errno != EEXIST)
			break;
		if (fd < 0)
			fd = open(dir.c_str(),
				  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0) {
			if (errno == ENOENT && !create)
				r = LockResult::absent;
			break;
		}
		if (flock(fd, how) == 0) {
			if (still_there(fd, dir)) {
				r = LockResult::locked;
				break;
			}
			close(fd);
			fd = -1;
		} else if (errno != EWOULDBLOCK) {
			break;
		}
		if (ms_since(start) >= wait_ms) {
			r = LockResult::busy;
			break;
		}
		// An update takes a few milliseconds: a waiter that naps
		// longer only loses time. A hundred tries a second cost
		// nothing.
		nanosleep(&nap, nullptr);
		nap.tv_nsec = std::min(nap.tv_nsec * 2, 10000000L);
	}
	if (r != LockResult::locked) {
		err = r == LockResult::failed ? strerror(errno) : "";
		if (fd >= 0)
			close(fd);
		fd = -1;
	}
	return r;
}
