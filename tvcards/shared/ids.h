// SPDX-License-Identifier: GPL-2.0-or-later
// The PCI identifiers of a card record as people read and write them.
#ifndef TVCARDS_IDS_H
#define TVCARDS_IDS_H

#include <cstdint>
#include <string>

#include "checktv.h"

namespace tvcards
{

// The four identifiers a card record is matched on, 0 for a sub-identifier
// that is not given; ordered by vendor, then device, subvendor and
// subdevice, as the tables made are sorted.
struct Key {
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
};
bool operator<(const Key &a, const Key &b);
Key key_of(const TVSETFILEINFO &r);

// The four identifiers as lspci -n shows them: "109e:036e 0070:13eb", with *
// for a sub-identifier that is not given.
std::string ids_text(int32_t vendor, int32_t device, int32_t subvendor,
		     int32_t subdevice);
std::string hex_id(int32_t id);
// The value of one hexadecimal digit, or -1 for any other character.
int xdigit_value(char c);

} // namespace tvcards

#endif
