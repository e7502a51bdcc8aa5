// SPDX-License-Identifier: GPL-2.0-or-later
// What each link of a card's chain comes to: its state, and what to do
// where it is broken.
#ifndef TVCARDS_STATUS_LINK_H
#define TVCARDS_STATUS_LINK_H

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace tvcards
{

enum class LinkState {
	ok,
	broken,
	unknown, // not known here: it breaks nothing, and proves nothing
	// A function the board does not have ("not present"): never broken,
	// never not known, and it leaves the verdict as the other links make
	// it.
	absent,
};

const char *link_state_name(LinkState state);

struct Link {
	LinkState state = LinkState::unknown;
	std::string fix; // what to do, where broken
	// The fix as shell commands to run in turn on the system, each safe to
	// paste; none where it is something to do by hand.
	std::vector<std::string> commands;
	// Where broken, why in a few words, for the verdict: "saa7134-alsa
	// is not loaded"; "" where the link's title says enough.
	std::string why;
	// What is for the user to choose or do besides the commands, said as
	// advice and never mixed into them.
	std::string advice;
	// Under another root: what the kernel, its sysfs and udev are to do,
	// which only the system that runs that kernel can; the advice says
	// so, and these are its commands as they run there.
	std::vector<std::string> kernel_commands;
};

// A link of the chain as status runs it (link_type.h).
struct LinkType;
// How many links the chain has.
size_t link_count();

// A file's modification time, or none.
struct FileTime {
	bool known = false;
	time_t time = 0;
};

} // namespace tvcards

#endif
