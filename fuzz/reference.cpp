// SPDX-License-Identifier: GPL-2.0-or-later
#include "reference.h"

#include <climits>
#include <cstdlib>
#include <cstring>

// Derives expected results from bytes in memory, keeping no state between calls. For a hardware
// file, ref_hw_groups splits the lines into runs of keys, using ref_key_value to recognise a key
// line and ref_strhextoint to convert its value, and ref_hw_entries keeps the whole groups.
// ref_card_table copies out a table's records, and ref_match tries each card against each device.
int ref_strhextoint(const char *str)
{
	char buf[12];
	size_t len;
	double value;

	if (str == NULL)
		return -1;
	len = strlen(str);
	// Nine characters, the "0x" and the terminator fill the 12 bytes of buf exactly.
	if (len >= 10)
		return -1;
	memset(buf, 0, sizeof(buf));
	buf[0] = '0';
	buf[1] = 'x';
	memcpy(buf + 2, str, len + 1);
	value = strtod(buf, NULL);
	// The cast is undefined from 2^31 up, so "7fffffff" gives INT_MAX but "80000000" gives
	// INT_MIN.
	if (!(value < 2147483648.0))
		return INT_MIN;
	return (int)value;
}

static const char *const ref_keys[4] = { "vendorId", "deviceId", "subVendorId",
					 "subDeviceId" };

// The value text of a key line, or false when TEXT is not that key's line.
static bool ref_key_value(const std::string &text, int key, std::string *value)
{
	size_t start = text.find_first_not_of(' ');
	size_t keylen = strlen(ref_keys[key]);
	size_t colon;

	// Only a prefix is compared, so text may follow the key name directly.
	if (start == std::string::npos ||
	    text.compare(start, keylen, ref_keys[key]) != 0)
		return false;
	colon = text.find(':', start);
	// A key line without a colon still counts; its empty value later reads as 0.
	if (colon == std::string::npos) {
		value->clear();
		return true;
	}
	start = text.find_first_not_of(' ', colon + 1);
	*value =
		start == std::string::npos ? std::string() : text.substr(start);
	return true;
}

std::vector<RefGroup> ref_hw_groups(const uint8_t *data, size_t size)
{
	std::vector<RefGroup> groups;
	RefGroup cur = { { 0, 0, 0, 0 }, 0, 0, 0 };
	// These pointers stay valid because cur is only ever assigned to, never replaced by another
	// object.
	int32_t *field[4] = { &cur.ids.vendor, &cur.ids.device,
			      &cur.ids.subvendor, &cur.ids.subdevice };
	const char *bytes = reinterpret_cast<const char *>(data);
	const size_t judged = HW_LINE_SIZE - 1;
	size_t pos = 0;
	int line = 0;

	while (pos < size) {
		const void *lf = memchr(bytes + pos, '\n', size - pos);
		size_t end = lf != NULL ? (size_t)((const char *)lf - bytes) + 1
					: size;
		// A line is judged by the bytes of it that fit the reader's
		// buffer; the text stops at a zero byte.
		std::string part(bytes + pos,
				 end - pos < judged ? end - pos : judged);
		std::string text = part.substr(0, part.find('\0'));
		std::string value;

		// The whole line is passed over, so the bytes beyond the judged part never count as a line
		// of their own.
		pos = end;
		line++;
		if (!text.empty() && text.back() == '\n')
			text.pop_back();
		// cur.keys is both the number of keys held and the index of the key due next, so the order
		// is fixed.
		if (!ref_key_value(text, cur.keys, &value)) {
			if (cur.keys == 0)
				continue;
			// A broken group: the line may start the next one.
			cur.broken_at = line;
			groups.push_back(cur);
			cur.keys = 0;
			if (!ref_key_value(text, cur.keys, &value))
				continue;
		}
		if (cur.keys == 0)
			cur = { { 0, 0, 0, 0 }, 0, line, 0 };
		*field[cur.keys] = ref_strhextoint(value.c_str());
		if (++cur.keys == 4) {
			cur.broken_at = 0;
			groups.push_back(cur);
			cur.keys = 0;
		}
	}
	// The input ended inside a group, which is reported with fewer than four keys.
	if (cur.keys != 0) {
		cur.broken_at = 0;
		groups.push_back(cur);
	}
	return groups;
}

std::vector<RefIds> ref_hw_entries(const uint8_t *data, size_t size)
{
	std::vector<RefIds> entries;

	for (const RefGroup &g : ref_hw_groups(data, size))
		if (g.keys == 4)
			entries.push_back(g.ids);
	return entries;
}

RefTable ref_card_table(const uint8_t *data, size_t size)
{
	RefTable t = { -1, {} };
	int32_t infonum;
	size_t n;

	if (size < sizeof(TVSETFILEHEAD))
		return t;
	memcpy(&infonum, data, sizeof(infonum));
	if (infonum <= 0)
		return t;
	// The division drops a partial last record: with infonum 5 and bytes for two and a half
	// records, n is 2.
	n = (size - sizeof(TVSETFILEHEAD)) / sizeof(TVSETFILEINFO);
	if (n > (size_t)infonum)
		n = (size_t)infonum;
	if (n == 0)
		return t;
	t.ret = 1;
	t.records.resize(n);
	memcpy(t.records.data(), data + sizeof(TVSETFILEHEAD),
	       n * sizeof(TVSETFILEINFO));
	return t;
}

static bool usable(const RefIds &a)
{
	return a.vendor != 0 && a.device != 0;
}

bool ref_match(const std::vector<RefIds> &cards,
	       const std::vector<RefIds> &devices)
{
	for (const RefIds &c : cards) {
		for (const RefIds &d : devices) {
			if (!usable(c) || !usable(d) || c.vendor != d.vendor ||
			    c.device != d.device)
				continue;
			// A zero in either half of either side's pair leaves vendor and device to decide
			// alone.
			if (c.subvendor == 0 || c.subdevice == 0 ||
			    d.subvendor == 0 || d.subdevice == 0)
				return true;
			if (c.subvendor == d.subvendor &&
			    c.subdevice == d.subdevice)
				return true;
		}
	}
	return false;
}

RefIds ids_varied(const RefIds &ids, unsigned how)
{
	RefIds v = ids;

	// Unsigned, so that the largest identifier wraps.
	if (how == 1)
		v.subdevice = (int32_t)((uint32_t)v.subdevice + 1);
	else if (how == 2)
		v.subvendor = 0;
	else if (how == 3)
		v.device = (int32_t)((uint32_t)v.device + 1);
	return v;
}

RefIds ids_of(const TVSETFILEINFO &rec)
{
	RefIds ids = { rec.vendor, rec.device, rec.subvendor, rec.subdevice };
	return ids;
}

RefIds ids_of(const HWCONFINFO &entry)
{
	// Four int32_t members leave no padding, so hwconf_fuzz.cpp can compare the result with
	// memcmp.
	RefIds ids = { entry.vendor, entry.device, entry.subvendor,
		       entry.subdevice };
	return ids;
}
