// SPDX-License-Identifier: GPL-2.0-or-later
// A new file made beside the file it is to replace, and gone again unless
// it did replace it: however the scope that holds it is left, by a failure
// or by an exception, no temporary file stays behind.
#ifndef TVCARDS_TEMP_FILE_H
#define TVCARDS_TEMP_FILE_H

#include <string>
#include <sys/types.h>

#include "shared/error.h"
namespace tvcards
{

// The mode and owner a new file is given; -1 leaves the owner the one who
// made it.
struct FileMode {
	mode_t mode = 0644;
	uid_t uid = (uid_t)-1;
	gid_t gid = (gid_t)-1;
};

class TempFile
{
      public:
	TempFile() = default;
	~TempFile();
	TempFile(const TempFile &) = delete;
	TempFile &operator=(const TempFile &) = delete;
	TempFile(TempFile &&) = delete;
	TempFile &operator=(TempFile &&) = delete;

	// Makes a file of a name no other file has in the directory of
	// TARGET (under the root, root_path.h) and writes BYTES to it, of
	// MODE (0644, owner unchanged, by default), synced, so that once it
	// is renamed a crash leaves the whole new file, never an empty one. A
	// file this one held is removed first. On a failure an Error says
	// why (of no file: the caller names the target) and no file is left.
	Error write(const std::string &target, const std::string &bytes,
		    const FileMode &mode = FileMode());

	// Renames the file over its target; from then on this holds no file.
	// 0, or the errno of the failure, EINVAL when it holds none: the file
	// is then removed and the target is as it was. It makes no message,
	// which might need memory, so that a set of renames can be put back
	// whatever happens. The directory is not synced here (sync_dir), so
	// that a set of renames needs one sync.
	int commit() noexcept;

	// Removes the file now, if this holds one.
	void discard() noexcept;

	// The temporary file's path; "" when this holds none.
	const std::string &path() const
	{
		return path_;
	}

      private:
	std::string path_;
	std::string name_; // the temporary file's name in dir_
	std::string target_; // the target's name in dir_
	int dir_ = -1;
	int fd_ = -1;
};

// The directory part of PATH: "." when it has none.
std::string dir_of(const std::string &path);

// Syncs and closes the directory open as FD, so that a rename in it lasts:
// 0, or the errno of the failure. It allocates nothing, so that it cannot
// throw once files are renamed.
int sync_dir(int fd) noexcept;

} // namespace tvcards

#endif
