// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/driver.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "detect_module.h"
#include "model/listing.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "shared/ids.h"
#include "shared/json_text.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// Finds which module should drive the card, whether the kernel has it and which driver holds the
// card, and works out the commands that would bind it. The read step fills c.driver from sysfs and
// from the alias and built-in lists already in System; judge, text and JSON then work from
// c.driver and the card's ids. c.family indexes tv_families, so it must not be negative:
// read_status skips such functions before it reads a link.
void read_driver(System &sys, CardStatus &c)
{
	DriverLink &d = c.driver;
	const std::string dev =
		sys.prefix + "/sys/bus/pci/devices/" + c.address;
	struct stat st;
	char target[4096];
	ssize_t n;

	d.module = tv_families[c.family].driver;
	for (const std::string &m : sys.built_in)
		d.built_in = d.built_in || m == d.module;
	// A module built into the kernel may have no directory under /sys/module, so the built-in list
	// alone is enough for it.
	d.loaded =
		d.built_in ||
		(root_stat(sys.prefix + "/sys/module/" + d.module, st) == 0 &&
		 S_ISDIR(st.st_mode));
	n = readlink(root_resolve(dev + "/driver", false).c_str(), target,
		     sizeof(target) - 1);
	if (n > 0) {
		// readlink adds no terminating NUL, so the text is cut to n bytes. Its last part is the
		// driver's name: ../../../bus/pci/drivers/bttv gives "bttv".
		std::string link(target, (size_t)n);
		d.bound = link.substr(link.rfind('/') + 1);
	} else if (errno != ENOENT) {
		// ENOENT only means that no driver is bound; another error is kept, and judge_driver then
		// leaves the state unknown.
		d.bound_error = strerror(errno);
	}
	d.aliases = sys.kernel_aliases_path;
	d.aliases_error = sys.kernel_aliases_error;
	for (const Alias &a : sys.kernel_aliases) {
		if (a.family != c.family)
			continue;
		// The first alias that fits is kept. Its index is taken before the push, so it counts
		// within module_aliases, not within the kernel's whole list.
		if (d.binding_alias < 0 &&
		    alias_binds(a, c.fn.vendor, c.fn.device, c.fn.subvendor,
				c.fn.subdevice))
			d.binding_alias = (int)d.module_aliases.size();
		d.module_aliases.push_back(a);
	}
}

void judge_driver(const CardStatus &c, Link &l)
{
	const DriverLink &d = c.driver;
	const std::string drivers = "/sys/bus/pci/drivers/";
	std::vector<std::string> cmds;
	char ids[16];

	// new_id reads vendor and device as two hex numbers, such as "109e 036e".
	snprintf(ids, sizeof(ids), "%04x %04x", (unsigned)c.fn.vendor,
		 (unsigned)c.fn.device);
	// This comes first because an unreadable link leaves bound empty, which would otherwise be
	// judged as a card without a driver.
	if (!d.bound_error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	if (d.loaded && d.bound == d.module) {
		l.state = LinkState::ok;
		return;
	}
	l.state = LinkState::broken;
	// The commands are gathered in the order they must run: the driver's new_id and bind files
	// exist only once it is loaded, and a card has to be free before another driver can take it.
	if (!d.loaded)
		cmds.push_back("modprobe " + d.module);
	if (!d.bound.empty() && d.bound != d.module)
		cmds.push_back("echo " + c.address + " >" +
			       shell_word(drivers + d.bound + "/unbind"));
	// A driver takes a board that its aliases name when it is loaded or
	// the board is free; new_id teaches it one they do not name.
	if (d.bound != d.module && d.binding_alias < 0)
		cmds.push_back("echo " + shell_word(ids) + " >" + drivers +
			       d.module + "/new_id");
	else if (!d.bound.empty() && d.bound != d.module)
		cmds.push_back("echo " + c.address + " >" + drivers + d.module +
			       "/bind");
	// No command is left when the module is loaded, the card is free and an alias names it.
	if (cmds.empty())
		set_advice(l, kernel_side(c) + "see dmesg | grep " + d.module +
				      " (the driver did not take the card)");
	else
		set_kernel_fix(c, l, {}, cmds);
}

std::string chips(const std::vector<Alias> &aliases)
{
	// Aliases that differ only in their subsystem fold into one entry, in the order first met:
	// 14f1:8800 with two subsystems is listed once.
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
	// Built-in is asked first, as read_driver sets loaded for such a module too.
	std::string s = d.module + (d.built_in ? " is built into the kernel"
				    : d.loaded ? " is loaded"
					       : " is not loaded");

	if (!d.bound_error.empty())
		return s + "; the card's driver link cannot be read: " +
		       d.bound_error;
	if (d.bound == d.module)
		return s + " and bound to the card";
	if (!d.bound.empty())
		return s + "; the card is bound to " + name_text(d.bound) +
		       ", not " + d.module;
	// From here no driver is bound, and the alias list is used to say more: it could not be read,
	// it names the card, or it does not.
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

json driver_json(const CardStatus &c)
{
	const DriverLink &d = c.driver;

	return { { "module", d.module },
		 { "loaded", d.loaded },
		 { "built_in", d.built_in },
		 { "bound", text_or_null(name_text(d.bound)) },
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

} // namespace

const LinkType driver_link = { "driver",    "driver",	  true,
			       read_driver, judge_driver, driver_text,
			       driver_json, nullptr };

} // namespace tvcards
