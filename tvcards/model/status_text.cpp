// SPDX-License-Identifier: GPL-2.0-or-later
// The status as text for people: each card's chain, one line a link, and
// the verdict.
#include "model/status.h"

#include "detect_module.h"
#include "model/listing.h"
#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

std::string when(const FileTime &t)
{
	return t.known ? time_text(t.time) : "time not known";
}

std::string bus_text(const CardStatus &c)
{
	const PciFunction &f = c.fn;
	std::string names = c.vendor_name;

	if (!c.device_name.empty())
		names += (names.empty() ? "" : " ") + c.device_name;
	if (!c.subsystem_name.empty())
		names += " [" + c.subsystem_name + "]";

	return c.address + " " +
	       ids_text(f.vendor, f.device, f.subvendor, f.subdevice) +
	       (names.empty() ? "" : "  " + names);
}

// A piece that cannot be read for want of permission tells nothing.
std::string denied_text(bool denied)
{
	return denied ? " (root can tell)" : "";
}

std::string hwconf_link_text(const HwconfLink &h)
{
	std::string s = h.path;

	if (!h.error.empty())
		return s + " cannot be read: " + h.error +
		       denied_text(h.denied);
	if (h.found) {
		s += " entry " + std::to_string(h.entry);
		if (h.line)
			s += " (line " + std::to_string(h.line) + ")";
		return s + ", " +
		       (h.four ? "four identifiers equal"
			       : "vendor and device equal") +
		       ", written " + when(h.written);
	}
	return s + " lacks it (" + plural(h.entries, "entry", "entries") +
	       ", written " + when(h.written) + (h.ours ? " by tvcards" : "") +
	       ": the list may predate the card)";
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

std::string script_text(const CardStatus &c)
{
	const ScriptLink &s = c.script;
	std::string out = s.path;
	std::string now = s.picked >= 0 ? "tvdetect would write " +
						  quote_bytes(s.now) + " now"
					: "tvdetect would write none now";

	if (!s.exists && s.error.empty())
		return out + " is missing; " + now;
	if (s.directory)
		return out + " is a directory, which tvdetect cannot replace";
	if (!s.error.empty()) {
		out += " cannot be read: " + s.error + denied_text(s.denied);
		if (!s.unsafe.empty())
			out += "; the boot does not run it: " + s.unsafe;
		return out;
	}
	out += " " + quote_bytes(s.text) + " of " + when(s.written) + ": ";
	if (s.now_denied && s.unsafe.empty())
		return out + "whether tvdetect would write it now is not known "
			     "(root can tell); the boot runs it";
	if (s.current)
		out += "what tvdetect would write now";
	else
		out += "stale, " + now +
		       " (the tables or the hardware list changed after the "
		       "last detection)";
	if (!s.unsafe.empty())
		return out + "; the boot does not run it: " + s.unsafe;
	out += "; the boot runs it";
	if (s.current && s.picked != c.family)
		out += ", and it loads " +
		       std::string(tv_families[s.picked].driver) + " (family " +
		       std::to_string(s.picked) + ", which tvdetect picks " +
		       "first), not " + tv_families[c.family].driver;
	return out;
}

std::string unit_text(const UnitState &u)
{
	std::string s = u.name + " ";

	if (!u.error.empty())
		return s + "cannot be read: " + u.error;
	if (u.load_state == "not-found")
		return s + "is not installed";
	s += u.active_state + ", " + u.result + ", exit status " +
	     std::to_string(u.exit_code);
	if (u.exited.known)
		s += ", " + time_text(u.exited.time);
	return s;
}

std::string jobs_text(const JobsLink &j)
{
	std::string s;

	if (!j.known)
		return j.why;
	for (const UnitState &u : j.units)
		s += (s.empty() ? "" : "; ") + unit_text(u);
	return s;
}

std::string chips(const std::vector<Alias> &aliases)
{
	std::vector<std::string> seen;
	std::string s;

	for (const Alias &a : aliases) {
		std::string chip = hex_id(a.vendor) + ":" + hex_id(a.device);
		bool dup = false;
		for (const std::string &c : seen)
			dup = dup || c == chip;
		if (dup)
			continue;
		seen.push_back(chip);
		s += (s.empty() ? "" : ", ") + chip;
	}
	return s;
}

std::string driver_text(const CardStatus &c)
{
	const DriverLink &d = c.driver;
	const PciFunction &f = c.fn;
	std::string s = d.module + (d.built_in ? " is built into the kernel"
				    : d.loaded ? " is loaded"
					       : " is not loaded");

	if (!d.bound_error.empty())
		return s + "; the card's driver link cannot be read: " +
		       d.bound_error;
	if (d.bound == d.module)
		return s + " and bound to the card";
	if (!d.bound.empty())
		return s + "; the card is bound to " + d.bound + ", not " +
		       d.module;
	s += "; no driver is bound to the card";
	if (!d.aliases_error.empty())
		return s +
		       " (the running kernel's aliases: " + d.aliases_error +
		       ")";
	if (d.binding_alias >= 0)
		return s + ", though " + d.module + "'s alias " +
		       alias_text(d.module_aliases[(size_t)d.binding_alias]) +
		       " names it";
	s += ": none of " + d.module + "'s " +
	     plural(d.module_aliases.size(), "alias", "aliases") + " in " +
	     d.aliases + " names " +
	     ids_text(f.vendor, f.device, f.subvendor, f.subdevice);
	if (!d.module_aliases.empty())
		s += " (they name " + chips(d.module_aliases) + ")";
	return s;
}

std::string nodes_text(const NodesLink &n)
{
	std::string s;

	if (!n.error.empty())
		return n.dir + " cannot be read: " + n.error +
		       denied_text(n.denied);
	if (n.nodes.empty())
		return "no video4linux device (" + n.dir + ")";
	for (const DeviceNode &node : n.nodes) {
		s += (s.empty() ? "" : "; ") + node.path;
		if (!node.error.empty()) {
			s += ": " + node.error;
			continue;
		}
		s += " " + mode_text(node.mode) + " " +
		     (node.owner.empty() ? std::to_string(node.uid)
					 : node.owner) +
		     " " +
		     (node.group.empty() ? std::to_string(node.gid)
					 : node.group);
		if (!node.chardev)
			s += ", not a character device";
		else if (node.number != node.sysfs_number)
			s += ", device " + node.number + ", not " +
			     (node.sysfs_number.empty()
				      ? "known to sysfs"
				      : node.sysfs_number + " as sysfs "
							    "gives it");
	}
	return s;
}

std::string link_text(const CardStatus &c, int link)
{
	switch (link) {
	case link_bus:
		return bus_text(c);
	case link_hwconf:
		return hwconf_link_text(c.hwconf);
	case link_table:
		return table_text(c);
	case link_script:
		return script_text(c);
	case link_jobs:
		return jobs_text(c.jobs);
	case link_driver:
		return driver_text(c);
	case link_board:
		return board_text(c.board);
	default:
		break;
	}
	return nodes_text(c.nodes);
}

const size_t column = 17;

std::string padded(const std::string &s)
{
	return s.size() >= column ? s + " "
				  : s + std::string(column - s.size(), ' ');
}

// One line of output: whatever the files and sysfs hold stays on it, and
// reaches the terminal as text.
std::string line(const std::string &text)
{
	return printable(text) + "\n";
}

// Why the status cannot be told: the links not known, or the sources
// that tell a TV card from another function.
std::string not_known_text(const Status &s)
{
	std::string why;

	for (const CardStatus &c : s.cards)
		for (int i = 0; i < link_count; i++)
			if (link_decides(i) &&
			    c.links[i].state == LinkState::unknown)
				why += (why.empty() ? "" : "; ") + c.address +
				       "'s " + link_title(i) + " is not known";
	if (!why.empty())
		return why;
	for (const std::string &u : s.unread)
		why += (why.empty() ? "" : "; ") + u;
	return "no TV card found, but what names one cannot be read: " + why;
}

} // namespace

std::string status_text(const Status &s)
{
	std::string out, verdict;

	if (!s.bus_error.empty())
		return line("bus: cannot be read: " + s.bus_error) +
		       line("verdict: could not tell: the PCI bus cannot be "
			    "read");
	if (!s.names_error.empty())
		out += line("names: not shown: " + s.names_error);
	for (const CardStatus &c : s.cards) {
		out += line("card " + c.address + ", family " +
			    std::to_string(c.family) + " (" +
			    tv_families[c.family].driver + ")");
		for (int i = 0; i < link_count; i++) {
			const Link &l = c.links[i];
			out += line("  " +
				    padded(std::string(link_title(i)) + ":") +
				    link_state_name(l.state) + ": " +
				    link_text(c, i));
			if (!l.fix.empty())
				out += line("  " + padded("") +
					    "fix: " + l.fix);
		}
		if (c.broken >= 0)
			verdict += (verdict.empty() ? "" : "; ") + c.address +
				   " breaks at the " + link_title(c.broken) +
				   " (fix: " + c.links[c.broken].fix + ")";
	}
	switch (s.verdict) {
	case Verdict::not_known:
		verdict = "could not tell: " + not_known_text(s);
		break;
	case Verdict::no_card:
		verdict = "no TV card on the PCI bus";
		break;
	case Verdict::works:
		verdict = s.cards.size() == 1
				  ? "the TV card works end to end"
				  : "every TV card works end to end (" +
					    plural(s.cards.size(), "card") +
					    ")";
		break;
	case Verdict::broken:
		break;
	}
	return out + line("verdict: " + verdict);
}

} // namespace tvcards
