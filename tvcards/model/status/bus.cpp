// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/bus.h"

#include <nlohmann/json.hpp>

#include "model/pcinames.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "shared/ids.h"
#include "shared/json_text.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// Looks up the names for a card's PCI ids and prints them with its address. The names are stored
// once in the read step, so text and JSON start from the same ones. They have no part in the
// state, which is ok whether or not a name was found.
void read_bus(System & /*sys*/, CardStatus &c)
{
	const PciFunction &fn = c.fn;

	c.vendor_name = pci_vendor_name(fn.vendor);
	c.device_name = pci_device_name(fn.vendor, fn.device);
	c.subsystem_name = pci_subsystem_name(fn.vendor, fn.device,
					      fn.subvendor, fn.subdevice);
}

// The card is on the bus: status found it there.
void judge_bus(const CardStatus & /*c*/, Link &l)
{
	l.state = LinkState::ok;
}

std::string bus_text(const CardStatus &c)
{
	const PciFunction &f = c.fn;
	std::string names = name_text(c.vendor_name);

	// The blank goes in only after a vendor name: device D alone gives "D", with vendor V before
	// it "V D".
	if (!c.device_name.empty())
		names += (names.empty() ? "" : " ") + name_text(c.device_name);
	if (!c.subsystem_name.empty())
		names += " [" + name_text(c.subsystem_name) + "]";

	// Without names the line ends at the ids, with no trailing blanks.
	return c.address + " " +
	       ids_text(f.vendor, f.device, f.subvendor, f.subdevice) +
	       (names.empty() ? "" : "  " + names);
}

json bus_json(const CardStatus &c)
{
	const PciFunction &f = c.fn;
	// The ids go out one by one as the function holds them; "ids" repeats four of them through the
	// same ids_text call as bus_text.
	json j = { { "vendor", f.vendor },
		   { "device", f.device },
		   { "subvendor", f.subvendor },
		   { "subdevice", f.subdevice },
		   { "class", f.cls },
		   { "ids",
		     ids_text(f.vendor, f.device, f.subvendor, f.subdevice) } };

	j["vendor_name"] = text_or_null(name_text(c.vendor_name));
	j["device_name"] = text_or_null(name_text(c.device_name));
	j["subsystem_name"] = text_or_null(name_text(c.subsystem_name));
	return j;
}

} // namespace

const LinkType bus_link = { "bus",     "bus",	 true,	   read_bus,
			    judge_bus, bus_text, bus_json, nullptr };

} // namespace tvcards
