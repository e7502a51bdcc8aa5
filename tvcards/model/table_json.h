// SPDX-License-Identifier: GPL-2.0-or-later
// The card table commands' answers as JSON for scripts: dump's records and
// check's findings, with identifiers as numbers.
#ifndef TVCARDS_TABLE_JSON_H
#define TVCARDS_TABLE_JSON_H

#include <string>
#include <vector>

#include "model/table.h"

namespace tvcards
{

// TABLE, read from PATH, every record and every field.
std::string dump_json(const CardTable &table, const std::string &path);

// What check found in one file.
struct CheckedTable {
	std::string path;
	bool read = false; // the file could be read (whatever it holds)
	std::string why; // unless read
	bool header = false; // it holds a whole header
	int32_t header_count = 0;
	size_t records = 0;
	std::vector<std::string> findings;
};

// Every file check was given, in order, and check's exit status.
std::string check_json(const std::vector<CheckedTable> &tables,
		       int exit_status);

} // namespace tvcards

#endif
