// SPDX-License-Identifier: GPL-2.0-or-later
// The radio link: the radio devices (radioN) among the card's video4linux
// devices, which the driver makes where its board list gives the board a
// radio, and their nodes in /dev.
#ifndef TVCARDS_STATUS_RADIO_H
#define TVCARDS_STATUS_RADIO_H

#include <vector>

#include "model/status/link.h"
#include "model/status/nodes.h"

namespace tvcards
{

struct RadioLink {
	std::vector<DeviceNode> nodes; // of the device nodes link
};

extern const LinkType radio_link;

} // namespace tvcards

#endif
