// SPDX-License-Identifier: GPL-2.0-or-later
// The boot jobs link: the last results of the units that detect the cards
// at boot, as systemd has them.
#ifndef TVCARDS_STATUS_JOBS_H
#define TVCARDS_STATUS_JOBS_H

#include <string>
#include <vector>

#include "model/status/link.h"

namespace tvcards
{

struct UnitState {
	std::string name;
	std::string error; // cannot be read: why
	std::string load_state;
	std::string active_state;
	std::string result;
	int exit_code = 0; // the main process's exit status
	FileTime exited; // the main process's exit
};

struct JobsLink {
	bool known = false;
	std::string why; // why not known
	std::vector<UnitState> units;
};

// The boot jobs as systemd has them, over D-Bus; JobsLink::known false
// where that cannot be.
JobsLink read_boot_jobs(bool ask);

extern const LinkType jobs_link;

} // namespace tvcards

#endif
