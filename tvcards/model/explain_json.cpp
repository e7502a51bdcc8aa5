// SPDX-License-Identifier: GPL-2.0-or-later
// The explanation as JSON for scripts: the same facts as the text, with
// identifiers as numbers.
#include "model/explain.h"

#include <nlohmann/json.hpp>

#include "model/pcinames.h"
#include "model/table.h"
#include "shared/ids.h"
#include "shared/json_text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// Text fields may hold any bytes; JSON strings must be UTF-8.
std::string printable_field(const char *field, size_t width)
{
	std::string s;

	for (char c : field_text(field, width))
		s += (unsigned char)c >= 0x20 && (unsigned char)c < 0x7f ? c
									 : '?';
	return s;
}

json ids(int32_t v, int32_t d, int32_t sv, int32_t sd)
{
	// Card records and hardware entries both start from this object, so their identifier keys
	// agree. The name keys below are left out when no name is found, never given as empty strings.
	json j = { { "vendor", v },
		   { "device", d },
		   { "subvendor", sv },
		   { "subdevice", sd },
		   { "ids", ids_text(v, d, sv, sd) } };
	std::string name = pci_vendor_name(v);

	if (!name.empty())
		j["vendor_name"] = name;
	name = pci_device_name(v, d);
	if (!name.empty())
		j["device_name"] = name;
	name = pci_subsystem_name(v, d, sv, sd);
	if (!name.empty())
		j["subsystem_name"] = name;
	return j;
}

json family_json(const FamilyResult &f)
{
	json j = { { "index", f.index },
		   { "table", f.table },
		   { "driver", f.driver },
		   { "tried", f.tried },
		   { "state", table_state_name(f.state) },
		   { "matched", f.matched } };
	// Made as arrays at once: a default json value is null, and an empty list would then print as
	// null instead of [].
	json records = json::array();
	json pairs = json::array();

	if (!f.why.empty())
		j["why"] = f.why;
	// Without a table that was read the count is only its initial 0, which would look like a
	// header that announces no records.
	if (f.state == TableState::read)
		j["header_count"] = f.header_count;
	for (const TVSETFILEINFO &r : f.records) {
		json rec = ids(r.vendor, r.device, r.subvendor, r.subdevice);
		rec["cardname"] =
			printable_field(r.cardname, sizeof(r.cardname));
		rec["usable"] = ids_usable(r.vendor, r.device) != 0;
		records.push_back(rec);
	}
	// The pairs hold indexes from 0 and the output counts from 1, as the text does: record 0 is
	// written as 1, and "entry" equals the "entry" key that explain_json gives the same item.
	for (const CardPair &p : f.pairs)
		pairs.push_back({ { "record", p.record + 1 },
				  { "entry", p.entry + 1 },
				  { "comparison", p.four ? "four" : "two" },
				  { "matched", p.matched } });
	// The assignment copies, so both arrays must be complete by now.
	j["records"] = records;
	j["pairs"] = pairs;
	return j;
}

} // namespace

std::string explain_json(const Explanation &e, int exit_status)
{
	json hw = { { "path", e.hwconf }, { "read", e.hw_read } };
	json j = { { "root", e.root } };
	json entries = json::array();
	json dropped = json::array();
	json families = json::array();

	if (!e.hw_read)
		hw["why"] = e.hw_why;
	for (size_t h = 0; h < e.hw.size(); h++) {
		const HWCONFINFO &d = e.hw[h];
		json entry = ids(d.vendor, d.device, d.subvendor, d.subdevice);
		entry["entry"] = h + 1;
		// The walk may be indexed by h only when it holds as many entries as the reader's list.
		if (e.lines_known)
			entry["line"] = e.walk.entries[h].line;
		entries.push_back(entry);
	}
	for (const DroppedGroup &g : e.walk.dropped) {
		json d = { { "line", g.line }, { "expected", g.key } };
		// A broken_at of 0 means that the file ended inside the group; null keeps it from being
		// taken for a line number.
		d["broken_at"] =
			g.broken_at ? json(g.broken_at) : json(nullptr);
		dropped.push_back(d);
	}
	hw["entries"] = entries;
	hw["dropped"] = dropped;
	j["hwconf"] = hw;
	for (const FamilyResult &f : e.families)
		families.push_back(family_json(f));
	j["families"] = families;
	// Family 0 is a valid pick, so no pick is told as null.
	j["family"] = e.picked >= 0 ? json(e.picked) : json(nullptr);
	if (e.picked >= 0)
		j["script"] = { { "path", e.script.path },
				{ "text", e.script.text },
				{ "outcome", outcome_name(e.script.outcome) },
				{ "why", e.script.why } };
	else
		j["script"] = nullptr;
	j["tvdetect_exit_status"] = e.status;
	j["exit_status"] = exit_status;
	return json_document(std::move(j));
}

} // namespace tvcards
