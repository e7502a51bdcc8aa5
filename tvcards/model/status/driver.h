// SPDX-License-Identifier: GPL-2.0-or-later
// The driver link: the family's module, loaded and bound to the card.
#ifndef TVCARDS_STATUS_DRIVER_H
#define TVCARDS_STATUS_DRIVER_H

#include <string>
#include <vector>

#include "model/import.h"
#include "model/status/link.h"

namespace tvcards
{

struct DriverLink {
	std::string module;
	bool loaded = false;
	bool built_in = false; // in the kernel itself: modprobe cannot load it
	std::string bound; // the driver bound to the card; "" for none
	std::string bound_error; // the driver link cannot be read: why
	std::string aliases; // the running kernel's alias list
	std::string aliases_error;
	// The module's aliases, and the one that binds the card if any.
	std::vector<Alias> module_aliases;
	int binding_alias = -1;
};

extern const LinkType driver_link;

} // namespace tvcards

#endif
