// SPDX-License-Identifier: GPL-2.0-or-later
// The status as JSON for monitoring: the same facts as the text, with
// stable keys, identifiers as numbers and times as seconds since the epoch.
#include "model/status.h"

#include <nlohmann/json.hpp>

#include "detect_module.h"
#include "model/board_json.h"
#include "model/table.h"
#include "shared/ids.h"
#include "shared/json_text.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

json opt_line(int line)
{
	return line ? json(line) : json(nullptr);
}

json time_json(const FileTime &t)
{
	return t.known ? json((long long)t.time) : json(nullptr);
}

json bus_json(const CardStatus &c)
{
	const PciFunction &f = c.fn;
	json j = { { "vendor", f.vendor },
		   { "device", f.device },
		   { "subvendor", f.subvendor },
		   { "subdevice", f.subdevice },
		   { "class", f.cls },
		   { "ids",
		     ids_text(f.vendor, f.device, f.subvendor, f.subdevice) } };

	j["vendor_name"] = text_or_null(c.vendor_name);
	j["device_name"] = text_or_null(c.device_name);
	j["subsystem_name"] = text_or_null(c.subsystem_name);
	return j;
}

json hwconf_json(const HwconfLink &h)
{
	return { { "path", h.path },
		 { "error", text_or_null(h.error) },
		 { "written", time_json(h.written) },
		 { "written_by_tvcards", h.ours },
		 { "entries", h.entries },
		 { "found", h.found },
		 { "entry", h.found ? json(h.entry) : json(nullptr) },
		 { "line", opt_line(h.line) },
		 { "comparison",
		   h.found ? json(h.four ? "four" : "two") : json(nullptr) },
		 { "root_can_tell", h.denied } };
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

json table_json(const TableLink &t)
{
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

json script_json(const ScriptLink &s)
{
	return { { "path", s.path },
		 { "exists", s.exists },
		 { "directory", s.directory },
		 { "error", text_or_null(s.error) },
		 { "root_can_tell", s.denied },
		 { "text",
		   s.exists && s.error.empty() ? json(s.text) : json(nullptr) },
		 { "written", time_json(s.written) },
		 { "family_now",
		   s.picked >= 0 ? json(s.picked) : json(nullptr) },
		 { "text_now", s.picked >= 0 ? json(s.now) : json(nullptr) },
		 { "current", s.current },
		 { "boot_runs_it", s.exists && s.unsafe.empty() },
		 { "not_run_because", text_or_null(s.unsafe) } };
}

json jobs_json(const JobsLink &j)
{
	json units = json::array();

	for (const UnitState &u : j.units)
		units.push_back({ { "unit", u.name },
				  { "error", text_or_null(u.error) },
				  { "load_state", u.load_state },
				  { "active_state", u.active_state },
				  { "result", u.result },
				  { "exit_code", u.exit_code },
				  { "exited", time_json(u.exited) } });
	return { { "known", j.known },
		 { "why", text_or_null(j.why) },
		 { "units", units } };
}

json driver_json(const DriverLink &d)
{
	return { { "module", d.module },
		 { "loaded", d.loaded },
		 { "built_in", d.built_in },
		 { "bound", text_or_null(d.bound) },
		 { "bound_error", text_or_null(d.bound_error) },
		 { "aliases_file", d.aliases },
		 { "aliases_error", text_or_null(d.aliases_error) },
		 { "module_alias_count", d.module_aliases.size() },
		 { "binding_alias",
		   d.binding_alias >= 0
			   ? json(alias_text(
				     d.module_aliases[(size_t)d.binding_alias]))
			   : json(nullptr) } };
}

json nodes_json(const NodesLink &n)
{
	json nodes = json::array();

	for (const DeviceNode &node : n.nodes) {
		const bool known = node.error.empty();
		nodes.push_back(
			{ { "name", node.name },
			  { "path", node.path },
			  { "error", text_or_null(node.error) },
			  { "character_device",
			    known ? json(node.chardev) : json(nullptr) },
			  { "number", text_or_null(node.number) },
			  { "sysfs_number", text_or_null(node.sysfs_number) },
			  { "mode", known ? json(mode_text(node.mode))
					  : json(nullptr) },
			  { "uid", known ? json(node.uid) : json(nullptr) },
			  { "gid", known ? json(node.gid) : json(nullptr) },
			  { "owner", text_or_null(node.owner) },
			  { "group", text_or_null(node.group) } });
	}
	return { { "dir", n.dir },
		 { "error", text_or_null(n.error) },
		 { "root_can_tell", n.denied },
		 { "nodes", nodes } };
}

json link_json(const CardStatus &c, int link)
{
	switch (link) {
	case link_bus:
		return bus_json(c);
	case link_hwconf:
		return hwconf_json(c.hwconf);
	case link_table:
		return table_json(c.table);
	case link_script:
		return script_json(c.script);
	case link_jobs:
		return jobs_json(c.jobs);
	case link_driver:
		return driver_json(c.driver);
	case link_board:
		return board_json(c.board);
	default:
		break;
	}
	return nodes_json(c.nodes);
}

const char *verdict_name(Verdict v)
{
	switch (v) {
	case Verdict::works:
		return "works";
	case Verdict::no_card:
		return "no card";
	case Verdict::not_known:
		return "not known";
	case Verdict::broken:
		break;
	}
	return "broken";
}

} // namespace

std::string status_json(const Status &s)
{
	json j = { { "root", s.root },
		   { "kernel", text_or_null(s.kernel) },
		   { "kernel_error", text_or_null(s.kernel_error) },
		   { "bus_error", text_or_null(s.bus_error) },
		   { "names_error", text_or_null(s.names_error) },
		   { "unread", s.unread } };
	json cards = json::array();

	for (const CardStatus &c : s.cards) {
		json links = json::array();
		for (int i = 0; i < link_count; i++) {
			json l = link_json(c, i);
			l["link"] = link_key(i);
			l["state"] = link_state_name(c.links[i].state);
			l["fix"] = text_or_null(c.links[i].fix);
			l["fix_commands"] = c.links[i].commands;
			links.push_back(l);
		}
		cards.push_back({ { "address", c.address },
				  { "family", c.family },
				  { "driver", tv_families[c.family].driver },
				  { "works", c.broken < 0 },
				  { "broken_link",
				    c.broken >= 0 ? json(link_key(c.broken))
						  : json(nullptr) },
				  { "links", links } });
	}
	j["cards"] = cards;
	j["verdict"] = verdict_name(s.verdict);
	j["exit_status"] = s.exit_status;
	return json_document(std::move(j));
}

} // namespace tvcards
