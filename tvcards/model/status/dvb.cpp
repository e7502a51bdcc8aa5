// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/dvb.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "model/card_lists.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/metrics.h"
#include "model/status/system.h"
#include "shared/json_text.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// The DVB module of each family: bttv's boards have none of their own.
const char *const dvb_modules[] = { "", "cx88-dvb", "saa7134-dvb" };

// Frontends' firmware files are named so by the kernel's DVB drivers.
bool frontend_firmware(const std::string &file)
{
	// A search from position 0 can match only at the start, so this tests a prefix without looking
	// through the rest of the name.
	return file.rfind("dvb-fe-", 0) == 0;
}

// "dvb0.frontend0" -> "/dev/dvb/adapter0/frontend0", as dvb-core names
// its nodes; "" for a name that is not one.
std::string dvb_node(const std::string &name)
{
	const size_t dot = name.find('.');

	// The digits must run from position 3 right up to the dot. In "dvb0.frontend0" the dot and the
	// first non-digit are both at 4, so it passes; "dvb.frontend0" has its dot at 3 and
	// "dvbx.net0" a non-digit before the dot, so both give "".
	if (name.compare(0, 3, "dvb") != 0 || dot == std::string::npos ||
	    dot == 3 || name.find_first_not_of("0123456789", 3) != dot)
		return "";
	return "/dev/dvb/adapter" + name.substr(3, dot - 3) + "/" +
	       name.substr(dot + 1);
}

bool is_frontend(const DvbDevice &d)
{
	// An adapter has other nodes too, such as dvb0.demux0, which must not count as frontends.
	return d.node.name.find(".frontend") != std::string::npos;
}

// The devices under FN/dvb; false where the directory cannot be read for
// another reason than that it is not there.
bool read_devices(System &sys, const std::string &fn, DvbLink &l)
{
	const std::string dir =
		sys.prefix + "/sys/bus/pci/devices/" + fn + "/dvb";
	const std::vector<std::string> *entries;
	std::vector<std::string> names;

	// Most functions have no dvb devices: their directory tells.
	if (!function_entries(sys, fn, entries, l.error))
		return false;
	// No dvb entry is a finding and not a failure: the function simply adds no devices.
	if (std::find(entries->begin(), entries->end(), "dvb") ==
	    entries->end())
		return true;
	if (!dir_entries(dir, "dvb", names, l.error))
		return false;
	for (const std::string &name : names) {
		std::string dev = dir;
		dev += "/";
		dev += name;
		dev += "/dev";
		DvbDevice d;
		d.function = fn;
		d.node.name = name;
		d.node.path = dvb_node(name);
		// A name that dvb_node does not know is passed over, so each device kept has a path in
		// /dev.
		if (d.node.path.empty())
			continue;
		read_device_node(sys, dev, d.node);
		l.devices.push_back(d);
	}
	return true;
}

void read_dvb(System &sys, CardStatus &c)
{
	DvbLink &l = c.dvb;
	// The board link's findings are used here and further down, so that link must be read before
	// this one, as the chain's order has it.
	const LoggedBoard &g = c.board.logged;

	l.module = dvb_modules[c.family];
	if (g.chosen) {
		l.card = g.card;
		l.board = g.name;
		const ListedBoard *b = listed_board(c.family, g.card);
		// A chosen board that is not in the driver's list counts as one without DVB. Where no
		// choice was logged, has is left as it was; the judge takes a negative value as not known.
		l.has = b != nullptr && b->dvb ? 1 : 0;
	}
	l.loaded = !l.module.empty() && module_loaded(sys, l.module);
	const FunctionLog &log = function_log(sys);
	// A card's DVB devices may hang on any of its PCI functions, so all are gone through. One that
	// cannot be read ends the whole read, and judge_dvb looks at the error before anything else.
	for (const std::string &fn : card_functions(sys, c.address)) {
		if (!read_devices(sys, fn, l))
			return;
		auto it = log.dvb.find(fn);
		// The log entry with the highest seq is kept: with 5 held, a 3 is passed over, while a 5
		// or a 7 replaces it.
		if (it != log.dvb.end() && it->second.seq >= l.logged.seq)
			l.logged = it->second;
	}
	// saa7134-dvb names the card by its instance when it fails.
	auto it = log.dvb.find(g.instance);
	// An entry under the instance's name competes with those of the functions by the same seq
	// rule.
	if (!g.instance.empty() && it != log.dvb.end() &&
	    it->second.seq >= l.logged.seq)
		l.logged = it->second;
	// The board link holds the firmware failures of the whole card; only those of frontends bear
	// on DVB.
	for (const FirmwareFailure &f : c.board.firmware)
		if (frontend_firmware(f.file))
			l.firmware.push_back(f);
}

std::string reload(const std::string &module)
{
	// The kernel lists its modules with underscores, as in saa7134_dvb, so rmmod gets the name
	// through sysfs_module_name, while modprobe gets the family's own spelling.
	return "rmmod " + sysfs_module_name(module) + " && modprobe " + module;
}

void judge_dvb(const CardStatus &c, Link &l)
{
	const DvbLink &d = c.dvb;

	l.state = LinkState::ok;
	if (!d.error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	// Without devices the first reason that fits decides, so the order matters: no DVB to expect,
	// a board not known, a module not loaded, a failure in the log, and last a module that made
	// nothing. A module that is not loaded is thus named before any failure it logged earlier.
	if (d.devices.empty()) {
		if (d.module.empty() || d.has == 0) {
			l.state = LinkState::absent;
		} else if (d.has < 0) {
			l.state = LinkState::unknown;
		} else if (!d.loaded) {
			l.state = LinkState::broken;
			l.why = d.module + " is not loaded";
			set_kernel_fix(c, l, {}, { "modprobe " + d.module });
		} else if (!d.logged.failure.empty()) {
			l.state = LinkState::broken;
			l.why = d.module + " attached no frontend";
			l.advice = ("the log says " +
				    quote_bytes(d.logged.failure) +
				    ": the card may be another "
				    "board than card=" +
				    std::to_string(d.card) +
				    "; see the board link");
		} else {
			l.state = LinkState::broken;
			l.why = d.module + " made no DVB device";
			l.advice = (kernel_side(c) + "see dmesg | grep " +
				    sysfs_module_name(d.module) +
				    " (it made no DVB device for the "
				    "card)");
		}
		return;
	}
	bool frontend = false;
	for (const DvbDevice &v : d.devices) {
		frontend = frontend || is_frontend(v);
		// The first node that does not fit settles the state, and the devices after it are not
		// looked at.
		if (node_fits(v.node))
			continue;
		l.state = LinkState::broken;
		l.why = v.node.path + " is not the card's";
		std::vector<std::string> cmds;
		// The rm is left out where the node has an error recorded; the trigger is given either way
		// and covers all dvb devices at once.
		if (v.node.error.empty())
			cmds.push_back("rm " + shell_word(v.node.path));
		cmds.push_back("udevadm trigger --subsystem-match=dvb");
		set_kernel_fix(c, l, {}, cmds);
		return;
	}
	// Reached only when every node fits. Missing firmware goes before a missing frontend because
	// it names a file to install, and it makes the link broken even if a frontend is there. The
	// advice names the first file only; text and JSON list them all.
	if (!d.firmware.empty()) {
		const FirmwareFailure &f = d.firmware[0];
		l.state = LinkState::broken;
		l.why = "the frontend's firmware " + quote_bytes(f.file) +
			" is missing";
		l.advice = ("the frontend's firmware " + quote_bytes(f.file) +
			    " is missing: " + kernel_side(c) + "put it at " +
			    quote_bytes("/lib/firmware/" + f.file) +
			    ", then run: " + reload(d.module));
	} else if (!frontend) {
		l.state = LinkState::broken;
		l.why = "the DVB adapter has no frontend";
		l.advice = (kernel_side(c) + "see dmesg | grep " +
			    sysfs_module_name(d.module) +
			    " (the card's DVB adapter has no "
			    "frontend)");
	}
}

std::string dvb_text(const CardStatus &c)
{
	const DvbLink &d = c.dvb;
	std::string s;

	if (!d.error.empty())
		return d.error;
	// Devices found in sysfs outweigh the family's lack of a DVB module: with any there, the full
	// line is written.
	if (d.module.empty() && d.devices.empty())
		return std::string(tv_families[c.family].driver) +
		       "'s boards have no DVB of their own";
	if (d.has < 0)
		s = "the board is not known";
	else
		s = "board card=" + std::to_string(d.card) + " " +
		    quote_bytes(d.board) +
		    (d.has ? " has DVB" : " has no DVB") +
		    " (the driver's board list)";
	// For a board without DVB the module's state says nothing of use, unless sysfs shows devices
	// all the same.
	if (d.has == 0 && d.devices.empty())
		return s;
	if (!d.module.empty())
		s += "; " + d.module + (d.loaded ? " loaded" : " not loaded");
	if (d.devices.empty())
		s += "; no dvb device of the card in sysfs";
	for (const DvbDevice &v : d.devices)
		s += "; " + node_text(v.node);
	for (const LoggedFrontend &f : d.logged.frontends)
		s += "; frontend " + std::to_string(f.frontend) +
		     " of adapter " + std::to_string(f.adapter) + ": " +
		     quote_bytes(f.name);
	if (!d.logged.failure.empty())
		s += "; the log: " + quote_bytes(d.logged.failure);
	for (const FirmwareFailure &f : d.firmware)
		s += "; firmware " + quote_bytes(f.file) + " for " +
		     quote_bytes(f.device) + " not loaded (error " +
		     std::to_string(f.error) + ")";
	return s;
}

json dvb_json(const CardStatus &c)
{
	const DvbLink &d = c.dvb;
	json devices = json::array(), frontends = json::array(),
	     firmware = json::array();

	for (const DvbDevice &v : d.devices)
		devices.push_back({ { "function", v.function },
				    { "node", node_json(v.node) } });
	for (const LoggedFrontend &f : d.logged.frontends)
		frontends.push_back({ { "adapter", f.adapter },
				      { "frontend", f.frontend },
				      { "name", f.name } });
	for (const FirmwareFailure &f : d.firmware)
		firmware.push_back({ { "file", f.file },
				     { "device", f.device },
				     { "error", f.error } });
	// Not known is kept apart from no: has_dvb is null while has is negative, and board is null
	// while the card number is.
	return { { "module", text_or_null(d.module) },
		 { "module_loaded", d.loaded },
		 { "has_dvb", d.has < 0 ? json(nullptr) : json(d.has == 1) },
		 { "board", d.card < 0 ? json(nullptr)
				       : json({ { "card", d.card },
						{ "name", d.board } }) },
		 { "error", text_or_null(d.error) },
		 { "devices", devices },
		 { "frontends_logged", frontends },
		 { "failure_logged", text_or_null(d.logged.failure) },
		 { "firmware_not_loaded", firmware } };
}

// Every card has the series, so that it neither comes nor goes with the
// state: an alert on 0 leaves out the cards whose board has no DVB.
std::string dvb_metrics(const Status &s, const StatusFiles & /*f*/)
{
	MetricFamily frontends(
		"tvdetect_card_dvb_frontends",
		"The DVB frontends of the card, each a dvb class device with "
		"its node in /dev/dvb.");

	// No series at all is given here, since a 0 would read as a count that was really made.
	if (s.verdict == Verdict::not_known)
		return "";
	for (const CardStatus &c : s.cards) {
		long long n = 0;
		// Each device adds 1 or 0: two frontends and a demux, with one frontend's node not
		// fitting, make 1.
		for (const DvbDevice &v : c.dvb.devices)
			n += is_frontend(v) && node_fits(v.node);
		frontends.add({ { "card", c.address } }, n);
	}
	return frontends.text();
}

} // namespace

const LinkType dvb_link = { "dvb",    "DVB",	   false,
			    read_dvb, judge_dvb,   dvb_text,
			    dvb_json, dvb_metrics, "DVB" };

} // namespace tvcards
