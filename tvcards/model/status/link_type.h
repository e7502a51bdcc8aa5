// SPDX-License-Identifier: GPL-2.0-or-later
// A link of the chain: its names, whether it decides the verdict, and how it
// is read, judged and shown.
//
// A link is added in one file of its own, model/status/NAME.cpp (listed in
// tvcards/CMakeLists.txt), which defines "const LinkType NAME_link" with
// its read, judge, text and json, and, for a function of the card, the
// function's name last; its findings for each card, a struct NAMELink, go
// in model/status/NAME.h beside "extern const LinkType NAME_link;", and
// card.h includes that header and gives CardStatus a member of it. The
// chain in status.cpp then names &NAME_link where the link stands: the
// text, the JSON, the metrics (a series per link and state, and the link's
// own families) and the verdict's word on the card's functions follow from
// the chain. A function the board does not have is LinkState::absent,
// never broken; the JSON schema (doc/status.schema.json) names the link's
// keys and its function.
#ifndef TVCARDS_STATUS_LINK_TYPE_H
#define TVCARDS_STATUS_LINK_TYPE_H

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "model/status/link.h"

namespace tvcards
{

struct CardStatus;
struct Status;
struct StatusFiles;
struct System;

struct LinkType {
	const char *key; // in the JSON and the metrics: "start_script"
	const char *title; // in the text: "start script"
	// Whether the link not known leaves the status not known; one that
	// only says more (the boot jobs, the board) does not.
	bool decides;
	// Reads the card's piece of the system into C, after the links before
	// it; none where it is read with the card itself.
	void (*read)(System &sys, CardStatus &c);
	// Its state and fix; the links before it are judged.
	void (*judge)(const CardStatus &c, Link &l);
	std::string (*text)(const CardStatus &c);
	nlohmann::json (*json)(const CardStatus &c);
	// Metric families of its own beside the state series every link
	// has (status/metrics.h), whether or not the status could be told;
	// none for most.
	std::string (*metrics)(const Status &s, const StatusFiles &f);
	// The card's function the link stands for, as a user names it
	// ("video", "sound", "DVB"): the verdict says which of them work.
	// None for a link that is not a function of the card (the bus, the
	// driver, the board). Last, so that a link that is none leaves it out.
	const char *function = nullptr;
};

// The chain, in order.
const std::vector<const LinkType *> &status_chain();
// Where T stands in the chain.
size_t link_index(const LinkType &t);

// The fix as commands to run in turn, and as the text people read: LEAD,
// the commands joined so that each runs only if the one before worked,
// then TAIL.
void set_fix(Link &l, std::vector<std::string> commands,
	     const std::string &lead = "", const std::string &tail = "");
// A fix that is no command: something to look at or do by hand.
void set_advice(Link &l, const std::string &text);
// PATH of the system C is on, as a shell word: under another root, the
// root's.
std::string fix_path(const CardStatus &c, const std::string &path);
// "tvcards update", on the root C is on.
std::string update_fix(const CardStatus &c);
// COMMAND, which must run inside the system C is on: under another root,
// through chroot.
std::string inside(const CardStatus &c, const std::string &command);
// The fix as FILES' commands (their paths fix_path's), then KERNEL's,
// which the running kernel, its sysfs and udev are to do: on the running
// system all are the fix; under another root KERNEL is advice for the
// system that runs that kernel, and its kernel_commands.
void set_kernel_fix(const CardStatus &c, Link &l,
		    std::vector<std::string> files,
		    const std::vector<std::string> &kernel);
// ", then run: " before commands for the running kernel in an advice;
// under another root, the system that runs it named.
std::string then_run(const CardStatus &c);
// "" on the running system; under another root, "on the system that runs
// kernel K, " before what is done there.
std::string kernel_side(const CardStatus &c);
// L's kernel_commands said as advice, before its own, once it is judged.
void advise_kernel_side(const CardStatus &c, Link &l);

// A piece that cannot be read for want of permission tells nothing.
std::string denied_text(bool denied);
// When a file was written, as text; "time not known".
std::string when(const FileTime &t);
// The same as seconds since the epoch, or null.
nlohmann::json time_json(const FileTime &t);
// A line number, or null for 0 (not known).
nlohmann::json opt_line(int line);

} // namespace tvcards

#endif
