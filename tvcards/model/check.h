// SPDX-License-Identifier: GPL-2.0-or-later
// What tvdetect meets in a card table that a person may not have meant.
#ifndef TVCARDS_CHECK_H
#define TVCARDS_CHECK_H

#include <string>
#include <vector>

#include "model/table.h"

namespace tvcards
{

// One finding per string, "record N: ..." where it concerns a record
// (records count from 1, as in a listing without directives). Empty when
// the table is clean.
std::vector<std::string> check_table(const CardTable &table);

// The first finding of check_table when it shows that TABLE is no card
// table at all (a header that announces fewer than none, or more records
// than the file holds, as any text read as a table does); "" for a table,
// however odd.
std::string not_a_table_problem(const CardTable &table);

// For the record at index I that gives one sub-identifier of its pair and
// not the other ("0070:*"), the finding that it compares neither and so
// matches every board of its chip, as "*" does; "" for any other record.
std::string half_given_problem(const TVSETFILEINFO &r, size_t i);

} // namespace tvcards

#endif
