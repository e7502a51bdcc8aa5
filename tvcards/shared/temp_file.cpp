// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/root_path.h"

namespace tvcards
{

// Writes new contents to a temporary file in the target's directory and then renames it over the
// target, so that the rename stays within one directory. A successful write() leaves name_ set and
// fd_ at -1, which is the state commit() asks for. discard() undoes whatever is held, and the
// destructor calls it before it closes dir_, because unlinkat needs that descriptor.
TempFile::~TempFile()
{
	discard();
	if (dir_ >= 0)
		close(dir_);
}

Error TempFile::write(const std::string &target, const std::string &bytes,
		      const FileMode &mode)
{
	static std::random_device seed;
	static std::minstd_rand pick(seed());
	static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"
				      "OPQRSTUVWXYZ0123456789";
	std::string dir = dir_of(target);
	std::string name;
	size_t done = 0;
	ssize_t n;
	int e = 0;

	discard();
	if (dir_ >= 0)
		close(dir_);
	// target_ receives the target's name, which commit() later resolves against the same dir_, so
	// the rename needs no second walk along the path.
	dir_ = root_open_parent(target, target_);
	// As mkstemp, but in the directory opened, which may be under the
	// root. The name is made before the file, so that nothing after the
	// file is made can fail and leave it behind.
	for (int tries = 0; dir_ >= 0 && fd_ < 0 && tries < 100; tries++) {
		name = ".tvcards.";
		for (int i = 0; i < 6; i++)
			name += letters[pick() % (sizeof(letters) - 1)];
		fd_ = openat(dir_, name.c_str(),
			     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
			     0600);
		if (fd_ < 0 && errno != EEXIST)
			break;
	}
	if (fd_ < 0) {
		// The file named is never opened: say what did fail.
		return Error("no temporary file can be made in " + dir + ": " +
			     strerror(errno));
	}
	// The swap allocates nothing: once it is done discard() can find the file, even if building
	// path_ throws.
	name_.swap(name);
	path_ = dir + "/" + name_;
	while (done < bytes.size() && e == 0) {
		n = ::write(fd_, bytes.data() + done, bytes.size() - done);
		if (n > 0)
			done += (size_t)n;
		else if (n == 0)
			e = EIO;
		else if (errno != EINTR)
			e = errno;
	}
	// The owner goes first, since a change of owner may clear set-user-ID and set-group-ID bits
	// that fchmod then sets.
	if (e == 0 && (mode.uid != (uid_t)-1 || mode.gid != (gid_t)-1) &&
	    fchown(fd_, mode.uid, mode.gid) != 0)
		e = errno;
	if (e == 0 && (fchmod(fd_, mode.mode) != 0 || fsync(fd_) != 0))
		e = errno;
	if (e == 0) {
		// close can report a late write error; fd_ becomes -1 either way, so that discard() does
		// not close the same number again.
		e = close(fd_) == 0 ? 0 : errno;
		fd_ = -1;
	}
	if (e == 0)
		return Error();
	discard();
	return Error(strerror(e));
}

int TempFile::commit() noexcept
{
	int e;

	if (name_.empty() || fd_ >= 0)
		return EINVAL;
	if (renameat(dir_, name_.c_str(), dir_, target_.c_str()) != 0) {
		e = errno;
		discard();
		return e;
	}
	path_.clear();
	name_.clear();
	return 0;
}

void TempFile::discard() noexcept
{
	int e = errno;

	if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
	if (!name_.empty())
		unlinkat(dir_, name_.c_str(), 0);
	path_.clear();
	name_.clear();
	errno = e;
}

std::string dir_of(const std::string &path)
{
	size_t slash = path.rfind('/');

	if (slash == std::string::npos)
		return ".";
	// For "/a" the part before the slash is empty, so the root is named instead.
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

int sync_dir(int fd) noexcept
{
	int e = 0;

	if (fsync(fd) != 0)
		e = errno;
	close(fd);
	return e;
}

} // namespace tvcards
