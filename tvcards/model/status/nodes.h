// SPDX-License-Identifier: GPL-2.0-or-later
// The device nodes link: the card's video4linux devices and their nodes
// in /dev.
#ifndef TVCARDS_STATUS_NODES_H
#define TVCARDS_STATUS_NODES_H

#include <nlohmann/json_fwd.hpp>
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

struct System;

// Reads the node at NODE.path (as the system names it, under the root) and
// the device number that sysfs gives in SYSFS_DEV, its dev file.
void read_device_node(const System &sys, const std::string &sysfs_dev,
		      DeviceNode &node);
// Whether it is a character device of the number sysfs gives.
bool node_fits(const DeviceNode &node);
struct CardStatus;
// L broken by NODE, a video4linux node that is not the card's: the fix
// removes it (where it can be read) and has udev make it again.
void set_wrong_node_fix(const CardStatus &c, Link &l, const DeviceNode &node);
// "/dev/video0 crw-rw---- root video", and what is wrong with it.
std::string node_text(const DeviceNode &node);
nlohmann::json node_json(const DeviceNode &node);

extern const LinkType nodes_link;

} // namespace tvcards

#endif
