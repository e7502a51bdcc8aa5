// SPDX-License-Identifier: GPL-2.0-or-later
// The DVB link: for a board with DVB, the dvb class devices of the card's
// PCI functions (dvbA.frontendF, demuxF, dvrF) and their nodes in
// /dev/dvb/adapterA, the DVB module, and the frontend's firmware.
#ifndef TVCARDS_STATUS_DVB_H
#define TVCARDS_STATUS_DVB_H

#include <string>
#include <vector>

#include "model/board.h"
#include "model/function_log.h"
#include "model/status/link.h"
#include "model/status/nodes.h"

namespace tvcards
{

struct DvbDevice {
	std::string function; // the PCI function it is of: 0000:01:00.2
	DeviceNode node; // dvb0.frontend0, /dev/dvb/adapter0/frontend0
};

struct DvbLink {
	std::string module; // cx88-dvb, saa7134-dvb; "" for a family with none
	// Whether the board has DVB, as the driver's board list says of the
	// board it chose: 1 yes, 0 no, -1 not known (no board chosen).
	int has = -1;
	int card = -1; // the board chosen
	std::string board; // its name
	bool loaded = false;
	std::string error; // the card's sysfs cannot be read: why
	std::vector<DvbDevice> devices;
	LoggedDvb logged; // what the DVB module and dvb-core logged
	std::vector<FirmwareFailure> firmware; // a frontend's, not loaded
};

extern const LinkType dvb_link;

} // namespace tvcards

#endif
