// SPDX-License-Identifier: GPL-2.0-or-later
// Whole files in and out: reading one with a bound on its size, and
// replacing files so that each holds its old bytes or its whole new ones,
// also after a crash.
#ifndef TVCARDS_FILE_IO_H
#define TVCARDS_FILE_IO_H

#include <cstddef>
#include <string>
#include <vector>

#include "shared/error.h"
namespace tvcards
{

// The most that read_whole_file reads. The largest default table is a few
// hundred records of 332 bytes, pci.ids and modules.alias are a few MB:
// anything beyond this is not one of them, and is refused before it fills
// the memory.
const size_t input_limit = (size_t)16 << 20;
extern const char input_limit_text[];
// Why a path that is not "-" and names no regular file is not read.
extern const char not_regular_text[];

// Reads a whole file (under the root, root_path.h), or standard input for
// "-"; an Error of PATH says why when it cannot. It is opened without blocking,
// and a file that is not a regular one (a directory, a device, a FIFO) or
// one larger than input_limit is refused at once; standard input is read
// until it passes the limit.
Error read_whole_file(const std::string &path, std::string &bytes);
// Appends what FD, open on PATH, holds from where it stands to BYTES, up to
// one byte past input_limit (an Error then, as for any read that fails).
Error read_fd(int fd, const std::string &path, std::string &bytes);

// An Error, "OUTPUT: is also read, as INPUT; nothing written", when the
// file OUTPUT names is one of INPUTS (the same file through any path or
// link); none when it is not, or when OUTPUT does not exist yet. "-" and
// empty names are standard streams or unset, never compared.
Error output_is_input(const std::string &output,
		      const std::vector<std::string> &inputs);

// The names in directory PATH but those that begin with a dot, in byte
// order; none where it cannot be read.
std::vector<std::string> directory_names(const std::string &path);

// What replace_files or replace_file did besides its Error.
struct Replacement {
	size_t failed = 0; // the file of the set that could not be replaced
	// Set when every file was replaced but their directory could not be
	// synced: the new files are in place, but a crash may bring back
	// earlier ones. The message says so.
	std::string unsynced;
	// Set when a file was left other than it was: one line for each file
	// of the set, "PATH: left old", "PATH: left new (...)" or "PATH: left
	// missing". Empty when every file is as it was.
	std::vector<std::string> left;
};

// "PATH: cannot write: WHY", what a file that cannot be replaced is said to
// be.
Error write_error(const std::string &path, const std::string &why);

// Writes BYTES to a temporary file beside PATH, renames it over PATH and
// syncs the directory, so that PATH never holds half a file and the new
// one is still there after a crash. An Error, "PATH: cannot write: why",
// when PATH is as it was; none once renamed, with R.unsynced when the sync
// failed.
Error replace_file(const std::string &path, const std::string &bytes,
		   Replacement &r);

// What a file of a set held before the set changed, which decides how it
// is put back should a later file of the set fail.
enum class Before {
	unknown, // not read: the file is left new
	absent, // there was no file: the new one is removed
	held, // it held FileChange::old, which is written back
};

// One file of a set that replace_files changes together.
struct FileChange {
	std::string path;
	std::string bytes;
	Before before = Before::unknown;
	std::string old; // when BEFORE is held
	// The new file takes the mode and owner of the one there, if a
	// regular one is; else it is made 0644, the writer's.
	bool keep_mode = false;
};

// Writes every file of SET beside its path, and renames them only when all
// are written; then syncs their directory. Should a rename fail, the files
// renamed before it are put back as their BEFORE says, each checked. The
// files must all be in one directory, as nothing else makes the renames
// last with one sync: a set that is not is refused before anything is
// written. No Error when every file is replaced (R.unsynced set when the
// sync failed); else "PATH: cannot write: why" of the file R.failed, and
// R.left when the set is not as it was.
Error replace_files(const std::vector<FileChange> &set, Replacement &r);

} // namespace tvcards

#endif
