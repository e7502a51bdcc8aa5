// SPDX-License-Identifier: GPL-2.0-or-later
// Paths under --root taken as if the root were /: an absolute symbolic link
// resolves inside it and ".." never climbs above it, for reads and writes
// alike. The root is opened once (set_root); every path a command names
// that lies under it is opened by openat2(2) with RESOLVE_IN_ROOT from
// there. Any other path, and every path when there is no root, is opened as
// it is named.
#ifndef TVCARDS_ROOT_PATH_H
#define TVCARDS_ROOT_PATH_H

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace tvcards
{

// Opens DIR as the root of every path under it; "" or "/" is none. False,
// with errno, when DIR cannot be opened as a directory.
bool set_root(const std::string &dir);

// The root as paths under it begin: "" when there is none.
const std::string &root_prefix();

// open(2) of PATH, under the root where it lies there. O_CREAT makes the
// file inside the root, through whatever links the path holds.
int root_open(const std::string &path, int flags, mode_t mode = 0);

// stat(2) of PATH, lstat(2) when FOLLOW is false; -1 with errno on a
// failure.
int root_stat(const std::string &path, struct stat &st, bool follow = true);

// The directory that holds PATH, opened for the *at calls, and PATH's last
// name in NAME; -1 with errno on a failure.
int root_open_parent(const std::string &path, std::string &name);

// mkdir(2), unlink(2) and rmdir(2) of PATH; 0 or -1 with errno.
int root_mkdir(const std::string &path, mode_t mode);
int root_unlink(const std::string &path);
int root_rmdir(const std::string &path);

// For inspection only (stat, lstat, readlink, scandir): PREFIX ("" for /,
// else the root without a trailing slash) and PATH, absolute as seen
// inside the root, with every symbolic link in it resolved inside the root
// (an absolute link from the root, ".." stopping at the root); the last
// name is not resolved when FOLLOW_LAST is false. A name that is not there
// ends the resolution: the rest is taken as it is written. For PREFIX ""
// PATH itself. Reads of contents and writes go through root_open instead,
// which the kernel resolves in one step.
std::string in_root(const std::string &prefix, const std::string &path,
		    bool follow_last = true);

// in_root of PATH as a command names it (the root's prefix and the path
// inside) for the root set_root opened; PATH itself when it is not under it.
std::string root_resolve(const std::string &path, bool follow_last = true);

} // namespace tvcards

#endif
