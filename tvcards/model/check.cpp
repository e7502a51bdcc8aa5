// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/check.h"

#include <map>

#include "match_rule.h"
#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

std::string record_ids_label(const TVSETFILEINFO &r, size_t i)
{
	return "record " + std::to_string(i + 1) + " (" +
	       ids_text(r.vendor, r.device, r.subvendor, r.subdevice) + ")";
}

} // namespace

std::string half_given_problem(const TVSETFILEINFO &r, size_t i)
{
	// Both given, or neither: the record says what it means.
	if (gives_sub_ids(r.subvendor, r.subdevice) ||
	    (r.subvendor == 0 && r.subdevice == 0))
		return "";
	return record_ids_label(r, i) +
	       ": half a sub-identifier pair, which compares nothing: it "
	       "matches every board of its chip, as * does";
}

std::string not_a_table_problem(const CardTable &table)
{
	int32_t count = table.head.infonum;

	if (count >= 0 && (size_t)count <= table.records.size())
		return "";
	// Only a negative count or one above the records held gets here. Both make check_table report
	// the header first, so front() exists and is that finding.
	return check_table(table).front();
}

std::vector<std::string> check_table(const CardTable &table)
{
	std::vector<std::string> found;
	std::map<Key, size_t> seen;
	int32_t count = table.head.infonum;
	size_t held = table.records.size();
	// How many records the loop below examines: those tvdetect reads. With 5 held, a count of 3
	// leaves 2 unread and sets this to 3, a count of 8 leaves it at 5, and a count of 0 makes it
	// 0.
	size_t read = held;

	if (count <= 0) {
		found.push_back("header announces " + std::to_string(count) +
				" records: tvdetect reads none of the " +
				plural(held, "record"));
		read = 0;
	} else if ((size_t)count > held) {
		found.push_back("header announces " +
				plural((size_t)count, "record") +
				" but the file holds " + std::to_string(held));
	} else if ((size_t)count < held) {
		size_t unread = held - (size_t)count;
		found.push_back("the file holds " + plural(held, "record") +
				" but the header announces only " +
				std::to_string(count) + ": " +
				plural(unread, "record") +
				(unread == 1 ? " is" : " are") + " never read");
		read = (size_t)count;
	}
	// A count of zero or less has been reported above already.
	if (count > 0 && held == 0)
		found.push_back("no complete record: tvdetect refuses the "
				"table");
	if (!table.trailing.empty())
		found.push_back(plural(table.trailing.size(), "trailing byte") +
				" after the last complete record");

	for (size_t i = 0; i < read; i++) {
		const TVSETFILEINFO &r = table.records[i];
		if (!ids_usable(r.vendor, r.device)) {
			found.push_back(record_ids_label(r, i) +
					": never matches, its " +
					(r.vendor == 0 ? "vendor" : "device") +
					" is 0");
			// Such a record is not entered in the map, so it is neither called a duplicate nor
			// named as the first of one.
			continue;
		}
		// This finding does not end the record's checks; it can be reported as a duplicate as
		// well.
		std::string half = half_given_problem(r, i);
		if (!half.empty())
			found.push_back(half);
		Key key = key_of(r);
		auto it = seen.find(key);
		if (it != seen.end()) {
			found.push_back(record_ids_label(r, i) +
					": duplicates record " +
					std::to_string(it->second + 1));
			// The map keeps the first record of a key: if records 2, 5 and 7 share one, both 5 and
			// 7 are said to duplicate record 2.
			continue;
		}
		seen[key] = i;
	}
	return found;
}

} // namespace tvcards
