// SPDX-License-Identifier: GPL-2.0-or-later
// The remote link: the rc-core devices (/sys/class/rc/rcN) below the
// card's PCI function in sysfs (a cx88 chip's MPEG function too), made by
// its driver or by ir-kbd-i2c for an IR receiver on the card's I2C bus,
// with their protocols and input device.
#ifndef TVCARDS_STATUS_REMOTE_H
#define TVCARDS_STATUS_REMOTE_H

#include <string>
#include <utility>
#include <vector>

#include "model/status/link.h"
#include "model/status/nodes.h"

namespace tvcards
{

struct RcDevice {
	std::string name; // rc0
	std::string dir; // its directory in sysfs, under the root
	std::string error; // its protocols cannot be read: why
	std::vector<std::string> enabled; // decoded in the kernel
	std::vector<std::string> offered; // the others it can decode
	std::string input; // input5; "" for none
	DeviceNode event; // /dev/input/event5
};

// An IR receiver that the TV driver found on the card's I2C bus.
struct IrClient {
	std::string dir; // .../i2c-1/1-0047
	std::string name; // ir_video
	std::string driver; // "" where none took it
};

struct RemoteLink {
	std::string error; // /sys/class/rc cannot be read: why
	bool denied = false;
	std::vector<RcDevice> rc;
	std::vector<IrClient> receivers;
	bool ir_module_loaded = false; // ir-kbd-i2c
};

// The rc class as read once for every card: each device's name and the
// path its link resolves to.
struct RcClass {
	bool read = false;
	std::string error; // it cannot be read: why
	bool denied = false;
	std::vector<std::pair<std::string, std::string>> devices;
};

extern const LinkType remote_link;

} // namespace tvcards

#endif
