// SPDX-License-Identifier: GPL-2.0-or-later
// What status reads of the system under its root, each source once for the
// whole run, whatever the number of cards: the links read their cards'
// pieces from it.
#ifndef TVCARDS_STATUS_SYSTEM_H
#define TVCARDS_STATUS_SYSTEM_H

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "model/board.h"
#include "model/explain.h"
#include "model/hwconf.h"
#include "model/import.h"
#include "model/pciids.h"
#include "model/status/jobs.h"
#include "model/status/remote.h"
#include "model/status/script.h"
#include "model/status/sound.h"

namespace tvcards
{

// An alias list as read once for the whole run.
struct AliasList {
	std::vector<Alias> aliases;
	std::string error;
};

// An administrator's listing, read once.
struct LocalCards {
	bool read = false;
	std::vector<TVSETFILEINFO> cards;
	std::vector<int> lines;
	std::string error;
};

struct System {
	std::string prefix; // "" for /
	std::string pci_ids;
	std::string kernel;
	Explanation e;
	std::vector<Alias> kernel_aliases; // the running kernel's
	std::string kernel_aliases_path;
	std::string kernel_aliases_error;
	std::vector<std::string> built_in; // the running kernel's modules
	std::vector<bool> entry_taken;
	bool ids_read = false;
	PciIds ids;
	std::string ids_error;
	std::map<std::string, AliasList> alias_lists;
	bool kernels_read = false;
	std::vector<std::string> kernels;
	std::string kernels_error;
	LocalCards local[INFILE_NUM];
	bool script_read = false;
	ScriptLink script;
	JobsLink jobs;
	// The kernel's log, read and parsed once for every card, and the
	// modules.
	BoardSources boards;
	SoundSystem sound;
	RcClass rc;
};

// How to take away what is at PATH when it is there and no plain file,
// which a new file is not renamed over; "" for nothing to take away.
std::string remover(const std::string &path);
// Whether reading PATH fails for want of permission: as another user than
// root, a piece that only root may read is not known rather than broken.
bool denied(const std::string &path);
FileTime mtime_of(const std::string &path);
std::string first_line(const std::string &text);
// DIR/NAME.
std::string path_in(const std::string &dir, const std::string &name);
HWCONFINFO entry_of(const PciFunction &fn);

const AliasList &alias_list(System &sys, const std::string &path);
const LocalCards &local_cards(System &sys, int family);
// The alias lists tvcards update reads: every installed kernel's, or the
// shipped one where none is installed.
std::vector<std::string> update_lists(System &sys);
// pci.ids, read once; none where it cannot be.
const PciIds *pci_ids(System &sys);

} // namespace tvcards

#endif
