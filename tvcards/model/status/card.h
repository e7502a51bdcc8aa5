// SPDX-License-Identifier: GPL-2.0-or-later
// A TV card's status: what each link of its chain found, and how each is.
// A new link's findings are a member here, from the link's own header.
#ifndef TVCARDS_STATUS_CARD_H
#define TVCARDS_STATUS_CARD_H

#include <string>
#include <vector>

#include "model/hwconf.h"
#include "model/status/board.h"
#include "model/status/bus.h"
#include "model/status/driver.h"
#include "model/status/dvb.h"
#include "model/status/hwconf.h"
#include "model/status/jobs.h"
#include "model/status/link.h"
#include "model/status/nodes.h"
#include "model/status/radio.h"
#include "model/status/remote.h"
#include "model/status/script.h"
#include "model/status/sound.h"
#include "model/status/table.h"
#include "model/status/tuner.h"

namespace tvcards
{

struct CardStatus {
	PciFunction fn;
	std::string address; // 0000:00:03.0
	// pci.ids' names for it, as far as they are known.
	std::string vendor_name, device_name, subsystem_name;
	int family = -1; // the family whose driver should take it
	// Where the fixes act: "" for the running system, else the root
	// status was given, with the release of the kernel it shows.
	std::string root, kernel;
	HwconfLink hwconf;
	TableLink table;
	ScriptLink script;
	JobsLink jobs;
	DriverLink driver;
	BoardLink board;
	NodesLink nodes;
	SoundLink sound;
	DvbLink dvb;
	TunerLink tuner;
	RemoteLink remote;
	RadioLink radio;
	// One for each link of the chain, in order.
	std::vector<Link> links = std::vector<Link>(link_count());
	int broken = -1; // the first broken link
};

} // namespace tvcards

#endif
