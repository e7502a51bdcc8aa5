// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/table_json.h"

#include <nlohmann/json.hpp>

#include "shared/ids.h"
#include "shared/json_text.h"

namespace tvcards
{

using nlohmann::json;

std::string dump_json(const CardTable &table, const std::string &path)
{
	// The count is kept signed as the header has it. A negative one has to be ruled out before the
	// cast below, or it would become a huge size_t and mark every record as read.
	const int32_t count = table.head.infonum;
	json records = json::array();

	// Records past the header's count are listed too, with "read" false: with a count of 3 and
	// five records, 4 and 5 are so marked. Record numbers start at 1.
	for (size_t i = 0; i < table.records.size(); i++) {
		const TVSETFILEINFO &r = table.records[i];
		records.push_back({
			{ "record", i + 1 },
			{ "read", count >= 0 && i < (size_t)count },
			{ "vendor", r.vendor },
			{ "device", r.device },
			{ "subvendor", r.subvendor },
			{ "subdevice", r.subdevice },
			{ "ids", ids_text(r.vendor, r.device, r.subvendor,
					  r.subdevice) },
			{ "cardname",
			  field_text(r.cardname, sizeof(r.cardname)) },
			{ "drivername",
			  field_text(r.drivername, sizeof(r.drivername)) },
			{ "tvstandard",
			  field_text(r.tvstandard, sizeof(r.tvstandard)) },
			{ "desc", field_text(r.desc, sizeof(r.desc)) },
			{ "serial", field_text(r.serial, sizeof(r.serial)) },
			{ "sign", r.sign },
			{ "detached", r.detached },
			{ "pcitype", r.pcitype },
		});
	}
	// The header's count is given as stored, so it may differ from the length of the list.
	return json_document({
		{ "path", path },
		{ "header_count", count },
		{ "info",
		  field_text(table.head.info, sizeof(table.head.info)) },
		{ "records", records },
		{ "trailing_bytes", table.trailing.size() },
	});
}

std::string check_json(const std::vector<CheckedTable> &tables, int exit_status)
{
	json list = json::array();

	// The header has a flag of its own, apart from the read: a table that could not be read may
	// still show its count.
	for (const CheckedTable &t : tables) {
		// Every key always there, null where it has no value.
		list.push_back({
			{ "path", t.path },
			{ "read", t.read },
			{ "why", t.read ? json(nullptr) : json(t.why) },
			{ "header_count",
			  t.header ? json(t.header_count) : json(nullptr) },
			{ "records", t.read ? json(t.records) : json(nullptr) },
			{ "findings",
			  t.read ? json(t.findings) : json(nullptr) },
		});
	}
	return json_document(
		{ { "tables", list }, { "exit_status", exit_status } });
}

} // namespace tvcards
