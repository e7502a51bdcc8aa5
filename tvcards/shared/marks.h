// SPDX-License-Identifier: GPL-2.0-or-later
// How tvcards knows the files it made when it meets them again (how it
// says that it kept one it did not make is in exitcodes.h). The packages'
// scripts need the same facts (the clean-up on purge), so the
// build reads them from here (cmake/facts.cmake): each one is written in
// this file and nowhere else. Plain #defines, one a line, for that reader.
#ifndef TVCARDS_MARKS_H
#define TVCARDS_MARKS_H

// A card table's header text begins with this when update made it; the
// text follows the 4-byte record count.
#define TVCARDS_UPDATE_MARK "tvcards update: "
#define TVCARDS_UPDATE_MARK_AT 4

// update's lock, in the tables' directory.
#define TVCARDS_UPDATE_LOCK ".tvcards-update.lock"

// The first line of every hardware list tvcards writes.
#define TVCARDS_HWCONF_MARK "# written by tvcards hwconf"

// Left by the init script's detection when it succeeded, in /run, which
// every boot starts empty; status --prometheus gives its time.
#define TVDETECT_DETECTED "/run/tvdetect.detected"

#endif
