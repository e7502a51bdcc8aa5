// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/nodes.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "shared/file_io.h"
#include "shared/json_text.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// The name of ID in a passwd or group file, or "".
std::string id_name(const std::string &file, unsigned id)
{
	std::string text, line;

	if (read_whole_file(file, text))
		return "";
	LineSplitter split(text);
	while (split.next(line)) {
		// The id is the third field in both files: in "video:x:44:" the colons are at 5, 7 and 10,
		// so it is the two characters from 8. A colon not found carries npos along, because
		// searching from npos + 1 would start again at 0; such a line is skipped.
		size_t a = line.find(':');
		size_t b = a == std::string::npos ? a : line.find(':', a + 1);
		size_t c = b == std::string::npos ? b : line.find(':', b + 1);
		if (c == std::string::npos)
			continue;
		if (line.substr(b + 1, c - b - 1) == std::to_string(id))
			return line.substr(0, a);
	}
	return "";
}

// The names come from sysfs and not from /dev, so a device whose node is absent is still listed,
// with the failure in its error.
void read_nodes(System &sys, CardStatus &c)
{
	NodesLink &l = c.nodes;
	struct dirent **names;
	int n;

	l.dir = sys.prefix + "/sys/bus/pci/devices/" + c.address +
		"/video4linux";
	n = scandir(root_resolve(l.dir).c_str(), &names, nullptr, alphasort);
	if (n < 0) {
		// A directory that is not there means no video device: nodes stays empty without an error,
		// which judge_nodes calls broken, whereas any other failure gives unknown.
		if (errno != ENOENT)
			l.error = strerror(errno);
		l.denied = errno == EACCES;
		return;
	}
	for (int i = 0; i < n; i++) {
		if (names[i]->d_name[0] != '.') {
			DeviceNode node;
			node.name = names[i]->d_name;
			l.nodes.push_back(node);
		}
		// scandir allocates each name as well as the array, so the entries passed over, such as .
		// and .., are freed too.
		free(names[i]);
	}
	free(names);
	for (DeviceNode &node : l.nodes) {
		node.path = "/dev/" + node.name;
		read_device_node(sys, l.dir + "/" + node.name + "/dev", node);
	}
}

void judge_nodes(const CardStatus &c, Link &l)
{
	// The driver link must be judged before this one: its state tells a driver that made no device
	// from one that has yet to be bound.
	const Link &driver = c.links[link_index(driver_link)];
	const NodesLink &n = c.nodes;
	const std::string module = c.driver.module;

	l.state = LinkState::ok;
	if (!n.error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	if (n.nodes.empty()) {
		l.state = LinkState::broken;
		set_advice(l, driver.state == LinkState::ok
				      ? kernel_side(c) + "see dmesg | grep " +
						module +
						" (the driver made no device)"
				      : "bind " + module +
						" to the card first (the "
						"driver link)");
		return;
	}
	// The first node that does not fit decides the fix; with two wrong nodes, only the first is
	// named.
	for (const DeviceNode &node : n.nodes) {
		if (node_fits(node))
			continue;
		set_wrong_node_fix(c, l, node);
		return;
	}
}

std::string nodes_text(const CardStatus &c)
{
	const NodesLink &n = c.nodes;
	std::string s;

	if (!n.error.empty())
		return n.dir + " cannot be read: " + n.error +
		       denied_text(n.denied);
	if (n.nodes.empty())
		return "no video4linux device (" + n.dir + ")";
	for (const DeviceNode &node : n.nodes)
		s += (s.empty() ? "" : "; ") + node_text(node);
	return s;
}

json nodes_json(const CardStatus &c)
{
	const NodesLink &n = c.nodes;
	json nodes = json::array();

	for (const DeviceNode &node : n.nodes)
		nodes.push_back(node_json(node));
	return { { "dir", n.dir },
		 { "error", text_or_null(n.error) },
		 { "root_can_tell", n.denied },
		 { "nodes", nodes } };
}

} // namespace

void read_device_node(const System &sys, const std::string &sysfs_dev,
		      DeviceNode &node)
{
	struct stat st;
	std::string number;

	// A dev file that cannot be read leaves sysfs_number empty and sets no error. A character
	// device's number is never empty, so node_fits then says no.
	if (!read_whole_file(sysfs_dev, number))
		node.sysfs_number = first_line(number);
	if (root_stat(sys.prefix + node.path, st) != 0) {
		// After a failed stat the mode and ids keep their defaults, which is why node_json gives
		// null for them and not 0.
		node.error = strerror(errno);
		return;
	}
	node.chardev = S_ISCHR(st.st_mode);
	if (node.chardev)
		node.number = std::to_string(major(st.st_rdev)) + ":" +
			      std::to_string(minor(st.st_rdev));
	node.mode = st.st_mode;
	node.uid = st.st_uid;
	node.gid = st.st_gid;
	// The names are looked up under the prefix, as the running system may give the same ids other
	// names.
	node.owner = id_name(sys.prefix + "/etc/passwd", st.st_uid);
	node.group = id_name(sys.prefix + "/etc/group", st.st_gid);
}

bool node_fits(const DeviceNode &node)
{
	return node.chardev && node.error.empty() &&
	       node.number == node.sysfs_number;
}

std::string node_text(const DeviceNode &node)
{
	std::string s = name_text(node.path);

	if (!node.error.empty())
		return s + ": " + node.error;
	s += " " + mode_text(node.mode) + " " +
	     (node.owner.empty() ? std::to_string(node.uid) : node.owner) +
	     " " + (node.group.empty() ? std::to_string(node.gid) : node.group);
	// The number is set for a character device only, so that is tested first. A node of 81:3 where
	// sysfs has 81:0 ends in ", device 81:3, not 81:0 as sysfs gives it".
	if (!node.chardev)
		s += ", not a character device";
	else if (node.number != node.sysfs_number)
		s += ", device " + node.number + ", not " +
		     (node.sysfs_number.empty()
			      ? "known to sysfs"
			      : node.sysfs_number + " as sysfs gives it");
	return s;
}

json node_json(const DeviceNode &node)
{
	const bool known = node.error.empty();

	return { { "name", node.name },
		 { "path", name_text(node.path) },
		 { "error", text_or_null(node.error) },
		 { "character_device",
		   known ? json(node.chardev) : json(nullptr) },
		 { "number", text_or_null(node.number) },
		 { "sysfs_number", text_or_null(node.sysfs_number) },
		 { "mode", known ? json(mode_text(node.mode)) : json(nullptr) },
		 { "uid", known ? json(node.uid) : json(nullptr) },
		 { "gid", known ? json(node.gid) : json(nullptr) },
		 { "owner", text_or_null(node.owner) },
		 { "group", text_or_null(node.group) } };
}

const LinkType nodes_link = { "device_nodes", "device nodes", true,
			      read_nodes,     judge_nodes,    nodes_text,
			      nodes_json,     nullptr,	      "video" };

void set_wrong_node_fix(const CardStatus &c, Link &l, const DeviceNode &node)
{
	l.state = LinkState::broken;
	std::vector<std::string> cmds;
	// A node that could not be read may not exist, and a failing rm would keep the trigger after
	// it from running, so rm is left out for it.
	if (node.error.empty())
		cmds.push_back("rm " + shell_word(node.path));
	cmds.push_back("udevadm trigger --subsystem-match=video4linux");
	// There are no file commands: nodes in /dev are for the system that runs the kernel, so under
	// another root both commands go to kernel_commands.
	set_kernel_fix(c, l, {}, cmds);
}

} // namespace tvcards
