// SPDX-License-Identifier: GPL-2.0-or-later
#include "privileges.h"

#include "temp_dir.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Tells tests what the system lets them do: one check reads the user namespace's id map, the other
// tries to make a device node and remembers the answer for later calls.
bool system_root()
{
	if (geteuid() != 0)
		return false;
	std::ifstream f("/proc/self/uid_map");
	unsigned long inside = 1, outside = 1, count = 0;
	std::string rest;
	// One line mapping 0 onto 0 for all 2^32 - 1 ids, and nothing else.
	if (!(f >> inside >> outside >> count) || (f >> rest))
		return false;
	return inside == 0 && outside == 0 && count == 4294967295UL;
}

bool device_nodes_available(std::string *why)
{
	// -1 until the first call, then 0 or 1, so the node is tried once per process.
	static int known = -1;
	static std::string reason;
	if (known < 0) {
		if (geteuid() != 0) {
			known = 0;
			reason = "making a device node needs root";
		} else {
			// Uid 0 alone proves nothing in a user namespace, so a real mknod decides; the node
			// goes with the directory at the end of this block.
			TempDir tmp;
			const std::string node = tmp.path() + "/null";
			known = mknod(node.c_str(), S_IFCHR | 0600,
				      makedev(1, 3)) == 0;
			if (!known)
				reason = std::string("mknod: ") +
					 strerror(errno);
		}
	}
	// Empty when nodes can be made.
	if (why)
		*why = reason;
	return known == 1;
}
