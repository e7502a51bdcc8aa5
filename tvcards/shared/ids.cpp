// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/ids.h"

#include <cstdio>
#include <tuple>

namespace tvcards
{

// Orders and prints card identifiers: Keys compare from vendor down to subdevice, and ids_text
// joins what hex_id and sub_id give, a zero sub-identifier becoming a star.
bool operator<(const Key &a, const Key &b)
{
	return std::tie(a.vendor, a.device, a.subvendor, a.subdevice) <
	       std::tie(b.vendor, b.device, b.subvendor, b.subdevice);
}

Key key_of(const TVSETFILEINFO &r)
{
	return { r.vendor, r.device, r.subvendor, r.subdevice };
}

std::string hex_id(int32_t id)
{
	char buf[16];

	// Four digits are the least, not the most: 0x36e gives "036e", -1 gives "ffffffff".
	snprintf(buf, sizeof(buf), "%04x", (unsigned)id);
	return buf;
}

int xdigit_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

static std::string sub_id(int32_t id)
{
	return id == 0 ? "*" : hex_id(id);
}

std::string ids_text(int32_t vendor, int32_t device, int32_t subvendor,
		     int32_t subdevice)
{
	std::string ids = hex_id(vendor) + ":" + hex_id(device) + " ";

	// Two zeros share one star; a single zero keeps the pair, as in "0070:*".
	if (subvendor == 0 && subdevice == 0)
		return ids + "*";
	return ids + sub_id(subvendor) + ":" + sub_id(subdevice);
}

} // namespace tvcards
