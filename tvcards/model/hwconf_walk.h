// SPDX-License-Identifier: GPL-2.0-or-later
// A walk over the hardware configuration text that keeps what the program's
// reader does not: the line of every entry and of every dropped group.
#ifndef TVCARDS_HWCONF_WALK_H
#define TVCARDS_HWCONF_WALK_H

#include <cstdint>
#include <string>
#include <vector>

namespace tvcards
{

struct HwEntry {
	int line; // of the vendorId line
	int32_t vendor, device, subvendor, subdevice;
};

struct DroppedGroup {
	int line; // where the group began
	int broken_at; // the line that broke it; 0 at the end of the file
	std::string key; // the key that was expected there
};

struct HwWalk {
	std::vector<HwEntry> entries;
	std::vector<DroppedGroup> dropped;
};

// Groups the lines as tvdetect's reader does: four key lines in a row make
// an entry; a line that breaks a group may start the next one.
HwWalk walk_hwconf(const std::string &text);

} // namespace tvcards

#endif
