// One run at a time: flock(2) on a directory that stays put.
#ifndef TVCARDS_LOCK_H
#define TVCARDS_LOCK_H

#include <string>

enum class LockResult {
	locked, // FD holds the lock until it is closed
	absent, // no DIR, and none made: nothing is locked
	busy, // held by another for all of the wait
	failed, // ERR says why
};

// Takes the lock on the directory DIR, a shared one with SHARED, waiting at
// most WAIT_MS for whoever holds it; with CREATE, DIR is made where it is
// missing. A DIR removed and made anew while this waited is locked anew, so
// that the lock held is the one on the DIR there.
LockResult lock_dir(const std::string &dir, bool shared, bool create,
		    long wait_ms, int &fd, std::string &err);

#endif
