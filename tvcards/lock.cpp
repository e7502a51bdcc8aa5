// SPDX-License-Identifier: GPL-2.0-or-later
#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "marks.h"

const char lock_name[] = TVCARDS_UPDATE_LOCK;

namespace
{

long ms_since(const struct timespec &start)
{
	struct timespec now;

	clock_gettime(CLOCK_MONOTONIC, &now);
	return (now.tv_sec - start.tv_sec) * 1000 +
	       (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Whether FD is still the file at PATH.
bool still_there(int fd, const std::string &path)
{
	struct stat held, there;

	return fstat(fd, &held) == 0 && lstat(path.c_str(), &there) == 0 &&
	       held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// Opens the lock file: made where it is missing unless SHARED. Never
// through a symbolic link, and only a regular file.
int open_lock(const std::string &dir, const std::string &path, bool shared)
{
	struct stat st;
	int fd;

	if (!shared && mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
		return -1;
	fd = shared ? open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
		    : open(path.c_str(),
			   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return -1;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		errno = EINVAL;
		return -1;
	}
	return fd;
}

} // namespace

LockResult lock_file(const std::string &dir, bool shared, long wait_ms, int &fd,
		     std::string &err)
{
	const int how = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
	const std::string path = dir + "/" + lock_name;
	struct timespec start, nap = { 0, 1000000 };
	LockResult r = LockResult::failed;

	fd = -1;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		if (fd < 0)
			fd = open_lock(dir, path, shared);
		if (fd < 0) {
			// A dry run of a user who may not open the file reads
			// unlocked: it writes nothing.
			if (shared && (errno == ENOENT || errno == EACCES))
				r = LockResult::absent;
			break;
		}
		if (flock(fd, how) == 0) {
			if (still_there(fd, path)) {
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

bool lock_tables(const std::string &dir, bool shared, long wait_seconds,
		 int &fd, std::string &message)
{
	const std::string path = dir + "/" + lock_name;
	std::string why;

	switch (lock_file(dir, shared, wait_seconds * 1000, fd, why)) {
	case LockResult::locked:
	case LockResult::absent:
		return true;
	case LockResult::busy:
		message = path +
			  ": locked by another tvcards update, gave up after " +
			  std::to_string(wait_seconds) + " s";
		return false;
	case LockResult::failed:
		break;
	}
	message = path + ": cannot lock: " + why;
	return false;
}
