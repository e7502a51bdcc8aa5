// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware list link: the card's entry in the list tvdetect reads.
#ifndef TVCARDS_STATUS_HWCONF_H
#define TVCARDS_STATUS_HWCONF_H

#include <cstddef>
#include <string>

#include "model/status/link.h"

namespace tvcards
{

struct HwconfLink {
	std::string path;
	std::string error; // it cannot be read: why
	FileTime written;
	bool ours = false; // written by tvcards hwconf
	size_t entries = 0;
	bool found = false;
	size_t entry = 0; // from 1
	int line = 0; // 0 when not known
	// How the entry and the card compare, by tvdetect's rule: two or
	// four identifiers equal.
	bool four = false;
	bool denied = false; // error is a permission: root can tell
	bool dir_missing = false; // so is the directory it would be in
	// What is there is no plain file (a directory, a FIFO, a device),
	// which a new list is not renamed over: "rm" or "rm -r" first.
	std::string remove;
};

extern const LinkType hwconf_link;

} // namespace tvcards

#endif
