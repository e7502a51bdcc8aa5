// SPDX-License-Identifier: GPL-2.0-or-later
// One run at a time: flock(2) on a lock file that stays put.
#ifndef TVCARDS_LOCK_H
#define TVCARDS_LOCK_H

#include <string>

namespace tvcards
{

// The lock file's name in the tables' directory.
extern const char lock_name[];

enum class LockResult {
	locked, // FD holds the lock until it is closed
	absent, // no lock file to share, and none made: nothing is locked
	busy, // held by another for all of the wait
	failed, // ERR says why
};

// Takes the lock on DIR/lock_name, waiting at most WAIT_MS for whoever
// holds it. Exclusive: DIR and the file (mode 0600, so that only its owner
// can open it and so hold the lock) are made where they are missing.
// SHARED: the file is only opened, and a missing one or one this user may
// not open is ABSENT. A file removed and made anew while this waited is
// locked anew, so that the lock held is the one on the file there.
LockResult lock_file(const std::string &dir, bool shared, long wait_ms, int &fd,
		     std::string &err);

// How long update waits by default, and adopt always, for another run.
const long default_lock_wait_seconds = 60;

// lock_file for a command on the tables' directory DIR, waiting at most
// WAIT_SECONDS: true when it may go on (LOCKED or ABSENT), else false with
// the message that says why in MESSAGE.
bool lock_tables(const std::string &dir, bool shared, long wait_seconds,
		 int &fd, std::string &message);

} // namespace tvcards

#endif
