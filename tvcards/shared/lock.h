// SPDX-License-Identifier: GPL-2.0-or-later
// One run at a time: flock(2) on a lock file that stays put.
#ifndef TVCARDS_LOCK_H
#define TVCARDS_LOCK_H

#include <string>

#include "shared/error.h"
namespace tvcards
{

// The lock file's name in the tables' directory.
extern const char lock_name[];

// How long update waits by default, and adopt always, for another run.
const long default_lock_wait_seconds = 60;

// Takes the lock on the tables' directory DIR (DIR/lock_name) for a
// command, waiting at most WAIT_SECONDS for whoever holds it; FD holds it
// until it is closed. Exclusive: DIR and the file (mode 0600, so that only
// its owner can open it and so hold the lock) are made where they are
// missing. SHARED: the file is only opened, and where it is missing or
// this user may not open it nothing is locked (FD -1) and the command goes
// on. A file removed and made anew while this waited is locked anew, so
// that the lock held is the one on the file there. An Error says why the
// command may not go on: the lock held by another all the wait (named
// where /proc/locks tells), or the file that cannot be made or locked.
Error lock_tables(const std::string &dir, bool shared, long wait_seconds,
		  int &fd);

} // namespace tvcards

#endif
