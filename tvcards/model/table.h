// SPDX-License-Identifier: GPL-2.0-or-later
// A card table as a whole file: header, every complete record, and the bytes
// after them, so that a table can be taken apart and put back unchanged.
#ifndef TVCARDS_TABLE_H
#define TVCARDS_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "checktv.h"

namespace tvcards
{

struct CardTable {
	TVSETFILEHEAD head;
	// Every complete record in the file, whether or not the header's
	// count reaches it.
	std::vector<TVSETFILEINFO> records;
	// Whatever follows the last complete record.
	std::string trailing;
};

// A header announcing no records, with a clear info field.
CardTable empty_table();

// Splits BYTES into a table; false when they do not hold a whole header.
bool split_table(const std::string &bytes, CardTable &table);
std::string join_table(const CardTable &table);

// The text of a fixed-width field, up to its first zero byte.
std::string field_text(const char *field, size_t width);

} // namespace tvcards

#endif
