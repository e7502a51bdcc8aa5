// SPDX-License-Identifier: GPL-2.0-or-later
// The start script link: the script the boot runs, and whether it is what
// tvdetect would write now.
#ifndef TVCARDS_STATUS_SCRIPT_H
#define TVCARDS_STATUS_SCRIPT_H

#include <string>

#include "model/status/link.h"

namespace tvcards
{

struct ScriptLink {
	std::string path;
	bool exists = false;
	bool plain = false; // a plain file, not a link or anything else
	std::string error; // it cannot be read: why
	bool denied = false; // error is a permission: root can tell
	bool directory = false;
	std::string text;
	FileTime written;
	int picked = -1; // the family tvdetect would pick now
	std::string now; // what it would write now
	bool current = false;
	std::string unsafe; // why the boot would not run it; "" when it would
	std::string unsafe_dir; // the part of it that is the directory's
	// What tvdetect would write now cannot be told: only root may read
	// the hardware list or a table.
	bool now_denied = false;
};

extern const LinkType script_link;

} // namespace tvcards

#endif
