// SPDX-License-Identifier: GPL-2.0-or-later
// How tvcards knows the files it made when it meets them again (its exit
// statuses, that of a file kept among them, are exitcodes.h's). The
// packages' scripts need the same facts (the clean-up on purge), so their
// values are written once, in facts.list, which the build makes into
// facts.h (cmake/facts.cmake); the names here are tvcards' own:
//   TVCARDS_UPDATE_MARK, at TVCARDS_UPDATE_MARK_AT: a card table's header
//     text begins with it when update made it (the text follows the 4-byte
//     record count);
//   TVCARDS_UPDATE_LOCK_NAME: update's lock, in the tables' directory;
//   TVCARDS_HWCONF_MARK: the first line of every hardware list tvcards
//     writes;
//   TVDETECT_DETECTED: left by the boot's detection when it succeeded, in
//     /run, which every boot starts empty; status --prometheus gives its
//     time.
#ifndef TVCARDS_MARKS_H
#define TVCARDS_MARKS_H

#include "facts.h"

#endif
