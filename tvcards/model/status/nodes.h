// SPDX-License-Identifier: GPL-2.0-or-later
// The device nodes link: the card's video4linux devices and their nodes
// in /dev.
#ifndef TVCARDS_STATUS_NODES_H
#define TVCARDS_STATUS_NODES_H

#include <string>
#include <vector>

#include "model/status/link.h"

namespace tvcards
{

struct DeviceNode {
	std::string name; // video0
	std::string path; // /dev/video0
	std::string error; // cannot be read: why
	bool chardev = false;
	// The device number sysfs gives ("81:0", its dev file) and the node's;
	// the node is the card's only where they are equal.
	std::string sysfs_number;
	std::string number;
	unsigned mode = 0;
	unsigned uid = 0, gid = 0;
	std::string owner, group;
};

struct NodesLink {
	std::string dir; // the card's video4linux directory in sysfs
	std::string error;
	bool denied = false; // error is a permission: root can tell
	std::vector<DeviceNode> nodes;
};

extern const LinkType nodes_link;

} // namespace tvcards

#endif
