// SPDX-License-Identifier: GPL-2.0-or-later
#include "temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Replaces a file by way of a temporary one in the same directory: write fills, syncs and closes
// it, then commit renames it over the target. Until that rename succeeds, path_ names a file that
// discard unlinks, so a failure or the destructor leaves the target as it was. Making the rename
// last is a separate step, sync_dir.
TempFile::~TempFile()
{
	discard();
}

bool TempFile::write(const std::string &target, const std::string &bytes,
		     std::string &err)
{
	std::string dir = dir_of(target);
	std::string name = dir + "/.tvcards.XXXXXX";
	size_t done = 0;
	ssize_t n;
	int e = 0;

	discard();
	target_ = target;
	fd_ = mkstemp(name.data());
	if (fd_ < 0) {
		// The file named is never opened: say what did fail.
		err = "no temporary file can be made in " + dir + ": " +
		      strerror(errno);
		return false;
	}
	path_ = std::move(name);
	while (done < bytes.size() && e == 0) {
		n = ::write(fd_, bytes.data() + done, bytes.size() - done);
		if (n > 0)
			done += (size_t)n;
		else if (n == 0)
			e = EIO;
		else if (errno != EINTR)
			e = errno;
	}
	if (e == 0 && (fchmod(fd_, 0644) != 0 || fsync(fd_) != 0))
		e = errno;
	if (e == 0) {
		e = close(fd_) == 0 ? 0 : errno;
		// Cleared even when close fails, so that discard does not close the same descriptor number
		// again.
		fd_ = -1;
	}
	if (e == 0)
		return true;
	discard();
	err = strerror(e);
	return false;
}

bool TempFile::commit() noexcept
{
	if (path_.empty() || fd_ >= 0) {
		errno = EINVAL;
		return false;
	}
	if (rename(path_.c_str(), target_.c_str()) != 0) {
		discard();
		return false;
	}
	path_.clear();
	return true;
}

void TempFile::discard() noexcept
{
	// Kept across close and unlink, so that after a failed commit errno still tells why rename
	// failed.
	int e = errno;

	if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
	if (!path_.empty())
		unlink(path_.c_str());
	path_.clear();
	errno = e;
}

std::string dir_of(const std::string &path)
{
	size_t slash = path.rfind('/');

	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

int sync_dir(const char *dir) noexcept
{
	int fd, e = 0;

	fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0 || fsync(fd) != 0)
		e = errno;
	if (fd >= 0)
		close(fd);
	return e;
}
