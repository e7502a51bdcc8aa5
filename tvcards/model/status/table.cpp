// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/table.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "detect_module.h"
#include "model/listing.h"
#include "model/pcinames.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "model/table.h"
#include "model/update.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/json_text.h"
#include "shared/marks.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

bool same_key(const TVSETFILEINFO &a, const TVSETFILEINFO &b)
{
	return a.vendor == b.vendor && a.device == b.device &&
	       a.subvendor == b.subvendor && a.subdevice == b.subdevice;
}

// Which source of tvcards update gave the record: the administrator's
// listing, which wins there, or an alias of an installed kernel (the
// shipped list where there is none) with its pci.ids line.
void find_origin(System &sys, int family, TableLink &t)
{
	const TVSETFILEINFO &r = t.rec;
	const LocalCards &local = local_cards(sys, family);

	if (!local.error.empty()) {
		t.source_error = local.error;
	} else {
		for (size_t i = 0; i < local.cards.size(); i++) {
			if (!same_key(local.cards[i], r))
				continue;
			t.origin = Origin::local;
			t.from = local_listing(sys.prefix, family);
			t.from_line = local.lines[i];
			return;
		}
	}
	const std::vector<std::string> lists = update_lists(sys);
	if (!sys.kernels_error.empty())
		t.source_error = sys.kernels_error;
	t.origin = Origin::update_gone;
	for (const std::string &list : lists) {
		const Alias *exact = nullptr, *chip = nullptr;
		const AliasList &l = alias_list(sys, list);
		if (!l.error.empty()) {
			t.source_error = l.error;
			continue;
		}
		for (const Alias &a : l.aliases) {
			if (a.family != family || a.vendor != r.vendor ||
			    a.device != r.device)
				continue;
			if (a.subvendor == r.subvendor &&
			    a.subdevice == r.subdevice && exact == nullptr)
				exact = &a;
			if (a.subvendor == 0 && a.subdevice == 0 &&
			    chip == nullptr)
				chip = &a;
		}
		const Alias *a = exact ? exact : chip;
		if (a == nullptr)
			continue;
		const PciIds *ids = pci_ids(sys);
		t.origin = Origin::update;
		t.from = list;
		t.from_line = a->line;
		t.alias = alias_text(*a);
		t.pci_ids = sys.pci_ids;
		if (ids == nullptr) {
			t.source_error = sys.ids_error;
			return;
		}
		PciPair chip_ids(r.vendor, r.device);
		auto line = ids->device_lines.find(chip_ids);
		auto board = ids->board_lines.find(
			{ chip_ids, PciPair(r.subvendor, r.subdevice) });
		if (board != ids->board_lines.end())
			t.pci_ids_line = board->second;
		else if (line != ids->device_lines.end())
			t.pci_ids_line = line->second;
		return;
	}
}

// The card as a line of its family's listing, named as pci.ids names its
// board (or its chip).
std::string listing_line_of(const PciFunction &fn)
{
	TVSETFILEINFO r{};
	std::string name = pci_subsystem_name(fn.vendor, fn.device,
					      fn.subvendor, fn.subdevice);
	std::string line;

	if (name.empty())
		name = pci_device_name(fn.vendor, fn.device);
	if (name.empty())
		name = "TV card";
	r.vendor = fn.vendor;
	r.device = fn.device;
	r.subvendor = fn.subvendor;
	r.subdevice = fn.subdevice;
	strncpy(r.cardname, name.c_str(), sizeof(r.cardname) - 1);
	line = card_line(r);
	while (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

// No table holds the card: what tvcards update would do about it. It
// writes the family's table unless the one there is not its own, or is
// its own changed by hand; the table it makes holds the card when the
// administrator's listing or an alias it reads names the card.
void plan_table(System &sys, CardStatus &c)
{
	TableLink &t = c.table;
	HWCONFINFO hw = entry_of(c.fn);
	CardTable table;
	bool marked, sealed;

	t.listing_line = listing_line_of(c.fn);
	t.remove = remover(t.table);
	// A file too short to be a table is no one's: update writes it.
	const std::string &bytes = sys.e.families[(size_t)c.family].bytes;
	if (split_table(bytes, table)) {
		update_made(bytes, marked, sealed);
		t.update_writes = sealed;
	}
	for (const TVSETFILEINFO &r : local_cards(sys, c.family).cards)
		t.update_adds = t.update_adds || record_meets_entry(&r, &hw);
	for (const std::string &list : update_lists(sys))
		for (const Alias &a : alias_list(sys, list).aliases)
			t.update_adds =
				t.update_adds ||
				(a.family == c.family &&
				 alias_binds(a, c.fn.vendor, c.fn.device,
					     c.fn.subvendor, c.fn.subdevice));
}

void judge_table(const CardStatus &c, Link &l)
{
	const TableLink &t = c.table;
	const std::string name = tv_families[c.family].name;
	const std::string table = fix_path(c, TVDETECT_TABLE_DIR "/" + name);
	const std::string listing =
		fix_path(c, TVDETECT_LISTING_DIR "/" + name + ".list");
	const std::string copy =
		fix_path(c, TVDETECT_TABLE_DIR "/" + name + ".list");
	const std::string listing_dir =
		"mkdir -p " + fix_path(c, TVDETECT_LISTING_DIR);
	const std::string add =
		"printf '%s\\n' " + shell_word(t.listing_line) + " >>";

	if (t.record != 0) {
		l.state = LinkState::ok;
		return;
	}
	if (t.denied) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	// update leaves a table it did not make (or one changed by hand) as
	// it is: the card goes into that table itself, through its listing.
	// What is no file at all update cannot replace: it goes first.
	if (!t.remove.empty() && t.update_adds)
		set_fix(l, { t.remove + " " + table, update_fix(c) });
	else if (!t.remove.empty())
		set_fix(l, { t.remove + " " + table, listing_dir, add + listing,
			     update_fix(c) });
	else if (!t.update_writes)
		set_fix(l, { "tvcards dump " + table + " >" + copy, add + copy,
			     "tvcards build " + copy + " -o " + table,
			     "rm " + copy });
	else if (t.update_adds)
		set_fix(l, { update_fix(c) });
	else
		set_fix(l, { listing_dir, add + listing, update_fix(c) });
}

std::string origin_text(const TableLink &t)
{
	std::string s;

	switch (t.origin) {
	case Origin::none:
		break;
	case Origin::local:
		s = "from " + t.from + " line " + std::to_string(t.from_line);
		break;
	case Origin::update:
		s = "made by tvcards update from " + t.alias + " (" + t.from +
		    " line " + std::to_string(t.from_line) + ")";
		if (t.pci_ids_line)
			s += " and " + t.pci_ids + " line " +
			     std::to_string(t.pci_ids_line);
		break;
	case Origin::update_gone:
		s = "made by tvcards update from a source it no longer has "
		    "(tvcards update)";
		break;
	case Origin::other:
		s = "in a table not made by tvcards update (header " +
		    quote_bytes(t.header) + ")";
		break;
	}
	if (!t.source_error.empty())
		s += (s.empty() ? "" : "; ") + t.source_error;
	return s;
}

std::string table_text(const CardStatus &c)
{
	const TableLink &t = c.table;
	const TVSETFILEINFO &r = t.rec;
	std::string s;

	if (t.record == 0) {
		s = "no card table names it";
		if (!t.table_error.empty())
			s += " (" + t.table + ": " + t.table_error +
			     denied_text(t.denied) + ")";
		if (!t.kernel_alias.empty())
			s += ", but the running kernel's " +
			     std::string(tv_families[c.family].driver) +
			     " binds it: " + t.kernel_alias + " (" +
			     t.kernel_aliases + " line " +
			     std::to_string(t.kernel_alias_line) + ")";
		if (!t.update_writes)
			s += "; tvcards update keeps " + t.table +
			     ", which it did not make or which was changed "
			     "since";
		else if (!t.update_adds)
			s += "; neither an alias nor a listing that tvcards "
			     "update reads names it";
		return s;
	}
	s = t.table + " record " + std::to_string(t.record) + " " +
	    quote_field(r.cardname, sizeof(r.cardname)) + " " +
	    ids_text(r.vendor, r.device, r.subvendor, r.subdevice) +
	    (t.four ? " meets it, four identifiers equal"
		    : " meets it, vendor and device equal");
	return s + "; " + origin_text(t);
}

const char *origin_name(Origin o)
{
	switch (o) {
	case Origin::none:
		return "none";
	case Origin::local:
		return "local listing";
	case Origin::update:
		return "kernel alias";
	case Origin::update_gone:
		return "update, source gone";
	case Origin::other:
		break;
	}
	return "not made by update";
}

json table_json(const CardStatus &c)
{
	const TableLink &t = c.table;
	const bool from =
		t.origin == Origin::local || t.origin == Origin::update;
	const bool none = t.record == 0;
	json j = {
		{ "table", t.table },
		{ "table_error", text_or_null(t.table_error) },
		{ "root_can_tell", t.denied },
		{ "record", nullptr },
		{ "header", t.record != 0 ? json(t.header) : json(nullptr) },
		{ "origin", origin_name(t.origin) },
		{ "source_error", text_or_null(t.source_error) },
		{ "from", nullptr },
		{ "alias",
		  t.origin == Origin::update ? json(t.alias) : json(nullptr) },
		{ "pci_ids", nullptr },
		{ "kernel_alias", nullptr },
		{ "update_writes",
		  none ? json(t.update_writes) : json(nullptr) },
		{ "update_adds", none ? json(t.update_adds) : json(nullptr) },
		{ "listing_line", none ? json(t.listing_line) : json(nullptr) }
	};

	if (t.record != 0)
		j["record"] = {
			{ "index", t.record },
			{ "cardname",
			  field_text(t.rec.cardname, sizeof(t.rec.cardname)) },
			{ "ids", ids_text(t.rec.vendor, t.rec.device,
					  t.rec.subvendor, t.rec.subdevice) },
			{ "comparison", t.four ? "four" : "two" }
		};
	if (from)
		j["from"] = { { "file", t.from }, { "line", t.from_line } };
	if (t.origin == Origin::update)
		j["pci_ids"] = { { "file", t.pci_ids },
				 { "line", opt_line(t.pci_ids_line) } };
	if (!t.kernel_alias.empty())
		j["kernel_alias"] = { { "alias", t.kernel_alias },
				      { "file", t.kernel_aliases },
				      { "line", t.kernel_alias_line } };
	return j;
}

} // namespace

void find_record(System &sys, CardStatus &c)
{
	const HWCONFINFO hw = entry_of(c.fn);
	TableLink &t = c.table;

	// The first family whose table meets the card, as tvdetect tries
	// them; in it the record that gives all four identifiers if one does,
	// which says more about the board than the chip's.
	for (const FamilyResult &f : sys.e.families) {
		for (size_t r = 0; r < f.records.size(); r++) {
			enum id_comparison how =
				compare_ids(&f.records[r], &hw);
			if (how != IDS_TWO_EQUAL && how != IDS_FOUR_EQUAL)
				continue;
			if (t.record != 0 && (t.four || how != IDS_FOUR_EQUAL))
				continue;
			c.family = f.index;
			t.record = r + 1;
			t.rec = f.records[r];
			t.four = how == IDS_FOUR_EQUAL;
			t.table = f.table;
		}
		if (t.record != 0)
			break;
	}
	for (const Alias &a : sys.kernel_aliases) {
		if (!alias_binds(a, c.fn.vendor, c.fn.device, c.fn.subvendor,
				 c.fn.subdevice))
			continue;
		if (c.family < 0)
			c.family = a.family;
		if (a.family != c.family || !t.kernel_alias.empty())
			continue;
		t.kernel_alias = alias_text(a);
		t.kernel_aliases = sys.kernel_aliases_path;
		t.kernel_alias_line = a.line;
	}
	// Where the running kernel's cannot be read, the shipped list's say
	// what a TV card is.
	if (c.family < 0 && !sys.kernel_aliases_error.empty())
		for (const Alias &a :
		     alias_list(sys, sys.prefix + shipped_aliases).aliases)
			if (c.family < 0 &&
			    alias_binds(a, c.fn.vendor, c.fn.device,
					c.fn.subvendor, c.fn.subdevice))
				c.family = a.family;
	// A function bound to one of the drivers is that driver's card,
	// whatever the tables and the aliases say.
	for (int i = 0; i < INFILE_NUM && c.family < 0; i++)
		if (c.fn.driver == tv_families[i].driver)
			c.family = i;
	if (c.family < 0)
		return;
	if (t.record == 0) {
		const FamilyResult &f = sys.e.families[(size_t)c.family];
		t.table = f.table;
		if (f.state != TableState::read) {
			t.table_error = f.why;
			t.denied = denied(f.table);
		}
		plan_table(sys, c);
		return;
	}
	// The header as the table reader read it with the record.
	const TVSETFILEHEAD &head = sys.e.families[(size_t)c.family].head;
	t.header = field_text(head.info, sizeof(head.info));
	if (t.header.rfind(update_mark, 0) != 0) {
		t.origin = Origin::other;
		return;
	}
	find_origin(sys, c.family, t);
}

const LinkType table_link = { "table",	   "card table", true,	     nullptr,
			      judge_table, table_text,	 table_json, nullptr };

} // namespace tvcards
