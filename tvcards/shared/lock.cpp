// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "shared/file_io.h"
#include "shared/marks.h"
#include "shared/root_path.h"
#include "shared/temp_file.h"
#include "shared/text.h"

namespace tvcards
{

const char lock_name[] = TVCARDS_UPDATE_LOCK_NAME;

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

	return fstat(fd, &held) == 0 && root_stat(path, there, false) == 0 &&
	       held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// A lock that no one else can hold: a regular file of the user running the
// command (root, for the system's own), mode 0600, so that only its owner
// can open it.
bool proper(const struct stat &st)
{
	return S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
	       (st.st_mode & 07777) == 0600;
}

// A new lock file in place of whatever is at PATH, made beside it and
// renamed over, so that the path never names a file another could hold.
// False with errno, as open_lock gives it on.
bool make_lock(const std::string &path)
{
	FileMode mode;
	TempFile tmp;
	int e;

	mode.mode = 0600;
	if (tmp.write(path, "", mode))
		return false;
	e = tmp.commit();
	errno = e;
	return e == 0;
}

// Opens the lock file. Exclusive: DIR and the file are made where they
// are missing, and one that is not proper is replaced. SHARED: only a
// proper one is opened; else errno is ENOENT, as nothing that a run holds
// is there to share. Never through a symbolic link, never blocking on a
// FIFO or a device, and only a regular file.
int open_lock(const std::string &dir, const std::string &path, bool shared)
{
	struct stat st;
	int fd;

	if (!shared && root_mkdir(dir, 0755) != 0 && errno != EEXIST)
		return -1;
	for (int tries = 0; tries < 10; tries++) {
		const bool there = root_stat(path, st, false) == 0;
		if (!there && errno != ENOENT)
			return -1;
		const bool good = there && proper(st);
		if (shared && !good) {
			errno = ENOENT;
			return -1;
		}
		if (!good && !make_lock(path))
			return -1;
		fd = root_open(path, (shared ? O_RDONLY : O_RDWR) | O_NOFOLLOW |
					     O_NONBLOCK);
		if (fd < 0 && (errno == ENOENT || errno == ELOOP))
			continue;
		if (fd < 0)
			return -1;
		if (fstat(fd, &st) == 0 && proper(st))
			return fd;
		// Replaced between the look and the open: once more.
		close(fd);
	}
	errno = EAGAIN;
	return -1;
}

// A decimal or (BASE 16) hexadecimal number that is all of TEXT.
bool whole_number(const std::string &text, int base, unsigned long &n)
{
	char *end;

	errno = 0;
	n = strtoul(text.c_str(), &end, base);
	return !text.empty() && *end == '\0' && errno == 0;
}

// Who holds the lock on the file FD is open on, as /proc/locks and
// /proc/PID/comm tell: "process PID \"COMMAND\"", or "" when they do not.
std::string holder(int fd)
{
	std::string locks, comm, line;
	struct stat st;
	unsigned long pid, maj, min, ino;

	// Where they cannot be read, the holder is not named.
	if (fstat(fd, &st) != 0 || read_whole_file("/proc/locks", locks))
		return "";
	LineSplitter split(locks);
	while (split.next(line)) {
		// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; a waiter's
		// line has "->" before FLOCK, and is passed over.
		const std::vector<std::string> w = blank_words(line);
		if (w.size() < 6 || w[1] != "FLOCK" ||
		    !whole_number(w[4], 10, pid) || pid == 0)
			continue;
		const std::string &id = w[5];
		const size_t a = id.find(':'), b = id.find(':', a + 1);
		if (a == std::string::npos || b == std::string::npos ||
		    !whole_number(id.substr(0, a), 16, maj) ||
		    !whole_number(id.substr(a + 1, b - a - 1), 16, min) ||
		    !whole_number(id.substr(b + 1), 10, ino) ||
		    maj != major(st.st_dev) || min != minor(st.st_dev) ||
		    ino != (unsigned long)st.st_ino)
			continue;
		std::string who = "process " + std::to_string(pid);
		if (!read_whole_file("/proc/" + std::to_string(pid) + "/comm",
				     comm)) {
			while (!comm.empty() && comm.back() == '\n')
				comm.pop_back();
			who += " " + quote_bytes(comm);
		}
		return who;
	}
	return "";
}

} // namespace

Error lock_tables(const std::string &dir, bool shared, long wait_seconds,
		  int &fd)
{
	const int how = (shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
	const std::string path = dir + "/" + lock_name;
	struct timespec start, nap = { 0, 1000000 };
	std::string who;
	int e;

	fd = -1;
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;) {
		if (fd < 0)
			fd = open_lock(dir, path, shared);
		if (fd < 0) {
			// A dry run of a user who may not open the file reads
			// unlocked: it writes nothing.
			if (shared && (errno == ENOENT || errno == EACCES))
				return Error();
			break;
		}
		if (flock(fd, how) == 0) {
			if (still_there(fd, path))
				return Error();
			close(fd);
			fd = -1;
		} else if (errno != EWOULDBLOCK) {
			break;
		} else if (!still_there(fd, path)) {
			// The file was removed or replaced while we waited:
			// the lock is the one the path names now, whoever
			// still holds the old one.
			close(fd);
			fd = -1;
		}
		if (ms_since(start) >= wait_seconds * 1000) {
			if (fd >= 0) {
				who = holder(fd);
				close(fd);
			}
			fd = -1;
			return Error(
				path,
				"locked by another tvcards update, gave "
				"up after " +
					std::to_string(wait_seconds) + " s" +
					(who.empty() ? ""
						     : "; held by " + who));
		}
		// An update takes a few milliseconds: a waiter that naps
		// longer only loses time. A hundred tries a second cost
		// nothing.
		nanosleep(&nap, nullptr);
		nap.tv_nsec = std::min(nap.tv_nsec * 2, 10000000L);
	}
	e = errno;
	if (fd >= 0)
		close(fd);
	fd = -1;
	return Error(path, std::string("cannot lock: ") + strerror(e));
}

} // namespace tvcards
