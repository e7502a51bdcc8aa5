// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the TV cards of a running system work, link by link: from the PCI
// bus through the hardware list, the card table, the start script, the boot
// jobs and the driver to the device nodes.
#ifndef TVCARDS_STATUS_H
#define TVCARDS_STATUS_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "checktv.h"
#include "model/board.h"
#include "model/hwconf.h"
#include "model/import.h"

namespace tvcards
{

enum class LinkState {
	ok,
	broken,
	unknown, // not known here: it breaks nothing, and proves nothing
};

// The links of a card's chain, in order.
enum LinkIndex {
	link_bus,
	link_hwconf,
	link_table,
	link_script,
	link_jobs,
	link_driver,
	link_board,
	link_nodes,
	link_count
};

const char *link_state_name(LinkState state);
// Whether a link not known leaves the status not known: all but the boot
// jobs and the board, which say more but are no part of the chain.
bool link_decides(int link);
// "hardware list" for the text, "hwconf" for the JSON.
const char *link_title(int link);
const char *link_key(int link);

// A file's modification time, or none.
struct FileTime {
	bool known = false;
	time_t time = 0;
};

struct HwconfLink {
	std::string path;
	std::string error; // it cannot be read: why
	FileTime written;
	bool ours = false; // written by tvcards hwconf
	size_t entries = 0;
	bool found = false;
	size_t entry = 0; // from 1
	int line = 0; // 0 when not known
	// How the entry and the card compare, by tvdetect's rule: two or
	// four identifiers equal.
	bool four = false;
	bool denied = false; // error is a permission: root can tell
	bool dir_missing = false; // so is the directory it would be in
	// What is there is no plain file (a directory, a FIFO, a device),
	// which a new list is not renamed over: "rm" or "rm -r" first.
	std::string remove;
};

enum class Origin {
	none, // no table holds the card
	local, // the administrator's listing
	update, // tvcards update, from an alias (and pci.ids)
	update_gone, // tvcards update, from a source that is no more
	other, // a table that tvcards update did not make
};

struct TableLink {
	std::string table;
	std::string table_error; // the family's table cannot be read: why
	bool denied = false; // table_error is a permission: root can tell
	size_t record = 0; // from 1; 0 when none meets the card
	TVSETFILEINFO rec{};
	bool four = false; // four identifiers compared
	Origin origin = Origin::none;
	std::string header; // the table's header text
	std::string from; // the listing or alias list
	int from_line = 0;
	std::string alias; // the alias, as the list spells it
	std::string pci_ids;
	int pci_ids_line = 0;
	std::string source_error; // a source cannot be read: why
	// No table holds it: the running kernel's alias that binds it.
	std::string kernel_alias;
	std::string kernel_aliases;
	int kernel_alias_line = 0;
	// No table holds it: whether tvcards update would write the
	// family's table (not when it is one update did not make, or one
	// changed by hand), and whether the table it makes holds the card.
	bool update_writes = true;
	bool update_adds = false;
	std::string listing_line; // the card as a line of a listing
	std::string remove; // as for the hardware list
};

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

struct UnitState {
	std::string name;
	std::string error; // cannot be read: why
	std::string load_state;
	std::string active_state;
	std::string result;
	int exit_code = 0; // the main process's exit status
	FileTime exited; // the main process's exit
};

struct JobsLink {
	bool known = false;
	std::string why; // why not known
	std::vector<UnitState> units;
};

struct DriverLink {
	std::string module;
	bool loaded = false;
	bool built_in = false; // in the kernel itself: modprobe cannot load it
	std::string bound; // the driver bound to the card; "" for none
	std::string bound_error; // the driver link cannot be read: why
	std::string aliases; // the running kernel's alias list
	std::string aliases_error;
	// The module's aliases, and the one that binds the card if any.
	std::vector<Alias> module_aliases;
	int binding_alias = -1;
};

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

struct Link {
	LinkState state = LinkState::unknown;
	std::string fix; // what to do, where broken
	// The fix as shell commands to run in turn on the system, each safe to
	// paste; none where it is something to do by hand.
	std::vector<std::string> commands;
};

struct CardStatus {
	PciFunction fn;
	std::string address; // 0000:00:03.0
	// pci.ids' names for it, as far as they are known.
	std::string vendor_name, device_name, subsystem_name;
	int family = -1; // the family whose driver should take it
	HwconfLink hwconf;
	TableLink table;
	ScriptLink script;
	JobsLink jobs;
	DriverLink driver;
	BoardLink board;
	NodesLink nodes;
	Link links[link_count];
	int broken = -1; // the first broken link
};

// not_known: nothing is broken, but a piece that decides cannot be read.
enum class Verdict { works, no_card, broken, not_known };

struct Status {
	std::string root;
	std::string bus_error; // the bus cannot be read: why
	std::string kernel; // the running kernel's release
	std::string kernel_error;
	std::string names_error; // PCI names cannot be shown: why
	// Sources that decide which functions are TV cards and cannot be
	// read, each with why.
	std::vector<std::string> unread;
	std::vector<CardStatus> cards;
	Verdict verdict = Verdict::no_card;
	int exit_status = 0;
};

struct StatusSources {
	std::string root = "/";
	std::string pci_ids; // for where a record came from
	bool ask_systemd = true;
};

// Reads everything into S and writes nothing; a piece that cannot be read
// is a state of its link. An Error only when nothing can be told: as
// explain's, tvdetect's own messages cannot be kept out of the output.
Error read_status(const StatusSources &src, Status &s);

// The boot jobs as systemd has them, over D-Bus; JobsLink::known false
// where that cannot be.
JobsLink read_boot_jobs(bool ask);

std::string status_text(const Status &s);
std::string status_json(const Status &s);

// "2026-12-21 13:05:52", local time.
std::string time_text(time_t t);
// "crw-rw----"
std::string mode_text(unsigned mode);

} // namespace tvcards

#endif
