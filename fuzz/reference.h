// SPDX-License-Identifier: GPL-2.0-or-later
// Straightforward models of the reader, the table reader and the matcher,
// written over a file's bytes in memory and without the program's shortcuts
// (line reads through stdio, the digit fast path of strhextoint, the clamped
// table block), so that the fuzz targets can compare the two on any input.
#ifndef TVDETECT_FUZZ_REFERENCE_H
#define TVDETECT_FUZZ_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "checktv.h"

struct RefIds {
	int32_t vendor;
	int32_t device;
	int32_t subvendor;
	int32_t subdevice;
};

// strtod's reading of the text behind "0x", cut to 32 bits.
int ref_strhextoint(const char *str);

// A group of key lines as the reader ends it: whole (keys 4) or dropped,
// with the line it began on and the line that broke it (0: the end).
struct RefGroup {
	RefIds ids;
	int keys;
	int line;
	int broken_at;
};

// The groups a hardware configuration file of these bytes holds.
std::vector<RefGroup> ref_hw_groups(const uint8_t *data, size_t size);

// The entries a hardware configuration file of these bytes yields.
std::vector<RefIds> ref_hw_entries(const uint8_t *data, size_t size);

// What the table reader should make of a card table of these bytes: the
// result, and for a table it accepts the records it holds.
struct RefTable {
	int ret;
	std::vector<TVSETFILEINFO> records;
};
RefTable ref_card_table(const uint8_t *data, size_t size);

// Whether any usable record matches any usable entry.
bool ref_match(const std::vector<RefIds> &cards,
	       const std::vector<RefIds> &devices);

// IDS, or with another subdevice (HOW 1), no subvendor (2) or another
// device (3): a record or entry that meets IDS, only under the two-
// identifier rule, or not at all.
RefIds ids_varied(const RefIds &ids, unsigned how);

RefIds ids_of(const TVSETFILEINFO &rec);
RefIds ids_of(const HWCONFINFO &entry);

#endif
