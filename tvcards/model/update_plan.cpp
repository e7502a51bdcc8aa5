// SPDX-License-Identifier: GPL-2.0-or-later
// What update would do, as update -n says it: each table's fate and the
// listing lines that would go and come, as text or as JSON.
#include <map>

#include <nlohmann/json.hpp>

#include "model/listing.h"
#include "model/update.h"
#include "shared/json_text.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// The lines of a table's listing but the first, which counts them.
std::vector<std::string> plan_listing_lines(const std::string &bytes)
{
	std::vector<std::string> lines;
	CardTable table;

	if (!split_table(bytes, table))
		return lines;
	const std::string text = format_listing(table, "");
	LineSplitter split(text);
	std::string line;
	while (split.next(line))
		if (split.number() > 1)
			lines.push_back(line);
	return lines;
}

// The lines of FROM that TO does not hold, as many times as they are more.
std::vector<std::string>
plan_lines_only_in(const std::vector<std::string> &from,
		   const std::vector<std::string> &to)
{
	std::map<std::string, int> left;
	std::vector<std::string> only;

	for (const std::string &l : to)
		left[l]++;
	for (const std::string &l : from)
		if (left[l]-- <= 0)
			only.push_back(l);
	return only;
}

const char *plan_fate_name(TableFate fate)
{
	switch (fate) {
	case TableFate::same:
		return "same";
	case TableFate::write:
		return "write";
	case TableFate::kept:
		return "kept";
	case TableFate::changed:
		return "changed";
	}
	return "same";
}

} // namespace

TableChange table_change(const TablePlan &t)
{
	const std::vector<std::string> was = plan_listing_lines(t.old);
	const std::vector<std::string> now = plan_listing_lines(t.bytes);

	return { plan_lines_only_in(was, now), plan_lines_only_in(now, was) };
}

std::string update_plan_json(const UpdatePlan &plan, int exit_status)
{
	nlohmann::json tables = nlohmann::json::array();

	for (const TablePlan &t : plan.tables) {
		nlohmann::json j = { { "path", t.path },
				     { "existed", t.existed },
				     { "fate", plan_fate_name(t.fate) },
				     { "records", t.table.records.size() } };
		TableChange c;
		if (t.fate == TableFate::write)
			c = table_change(t);
		j["removed"] = c.removed;
		j["added"] = c.added;
		tables.push_back(j);
	}
	return json_document({ { "kernels", plan.kernels },
			       { "notes", plan.notes },
			       { "tables", tables },
			       { "exit_status", exit_status } });
}

} // namespace tvcards
