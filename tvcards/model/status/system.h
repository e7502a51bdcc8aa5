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
#include "model/function_log.h"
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
	std::vector<int> class_lines; // left out: they name a PCI class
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
	std::vector<int> kernel_class_lines;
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
	bool functions_read = false;
	FunctionLog functions; // what it says of the cards' functions
	bool devices_read = false;
	std::vector<std::string> devices; // /sys/bus/pci/devices, sorted
	// What each PCI function's directory holds, read once.
	std::map<std::string, std::vector<std::string>> function_dirs;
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
// What the log says of the cards' DVB and tuners, parsed once.
const FunctionLog &function_log(System &sys);
// The PCI functions of the card at ADDRESS: those of its slot, sorted.
std::vector<std::string> card_functions(System &sys,
					const std::string &address);
// The entries of DIR (under the root) whose names START so, sorted; false
// with ERROR where it cannot be read for another reason than that it is
// not there.
bool dir_entries(const std::string &dir, const char *start,
		 std::vector<std::string> &out, std::string &error);
// The entries of the PCI function FN's directory in sysfs, read once a
// run; false with ERROR where it cannot be read.
bool function_entries(System &sys, const std::string &fn,
		      const std::vector<std::string> *&out, std::string &error);
// Whether MODULE (- and _ alike) is in /sys/module.
bool module_loaded(System &sys, const std::string &module);
// MODULE as /sys/module spells it: saa7134_dvb.
std::string sysfs_module_name(std::string module);

} // namespace tvcards

#endif
