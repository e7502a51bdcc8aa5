// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/table.h"

#include <cstring>

namespace tvcards
{

CardTable empty_table()
{
	CardTable table;
	memset(&table.head, 0, sizeof(table.head));
	return table;
}

bool split_table(const std::string &bytes, CardTable &table)
{
	size_t off = sizeof(TVSETFILEHEAD);
	TVSETFILEINFO rec;

	if (bytes.size() < off)
		return false;
	table = empty_table();
	memcpy(&table.head, bytes.data(), sizeof(table.head));
	// The subtraction cannot wrap, as off never passes the size: it moves on only when a whole
	// record is left. With two and a half records, two are taken and the half becomes trailing.
	for (; bytes.size() - off >= sizeof(rec); off += sizeof(rec)) {
		memcpy(&rec, bytes.data() + off, sizeof(rec));
		table.records.push_back(rec);
	}
	table.trailing = bytes.substr(off);
	return true;
}

std::string join_table(const CardTable &table)
{
	// The header goes out as it stands; its count is not fitted to the records.
	std::string bytes(reinterpret_cast<const char *>(&table.head),
			  sizeof(table.head));
	for (const TVSETFILEINFO &rec : table.records)
		bytes.append(reinterpret_cast<const char *>(&rec), sizeof(rec));
	return bytes + table.trailing;
}

std::string field_text(const char *field, size_t width)
{
	// A field filled to its full width may have no zero byte, so the search stops at the width.
	return std::string(field, strnlen(field, width));
}

} // namespace tvcards
