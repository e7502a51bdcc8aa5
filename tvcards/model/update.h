// SPDX-License-Identifier: GPL-2.0-or-later
// Card tables that follow the system: made from the PCI aliases of every
// installed kernel (or the ones the package ships, where no kernel is
// installed), the boards in pci.ids and the administrator's own listings.
#ifndef TVCARDS_UPDATE_H
#define TVCARDS_UPDATE_H

#include <string>
#include <vector>

#include "checktv.h"
#include "model/import.h"
#include "model/table.h"
#include "shared/error.h"
#include "shared/file_io.h"

namespace tvcards
{

// How a table made by update begins its header text.
extern const char update_mark[];

struct UpdateSources {
	std::string root; // prefixed to every path but pci.ids; "" for /
	std::string pci_ids;
	// Versions under ROOT/lib/modules that are not read: kernels being
	// removed, whatever files of them are left.
	std::vector<std::string> exclude_kernels;
};

enum class TableFate {
	same, // the table there is the one update makes
	write,
	kept, // not made by update (a file shorter than a header is no one's,
	      // and written), and no --force
	changed, // made by update and changed since, and no --force
};

struct TablePlan {
	std::string path;
	bool existed = false;
	std::string old; // the bytes there now
	CardTable table; // the table made
	std::string bytes;
	TableFate fate = TableFate::same;
	// When the table is written with no card although the one there held
	// cards (a kernel built without the driver): what to say once written.
	std::string emptied;
};

struct UpdatePlan {
	// The installed kernels, whose alias lists were read, newest first;
	// none when the shipped list stood in. A kernel counts as installed
	// while its directory holds modules.alias and one of the files its
	// package owns: modules.order, modules.builtin or kernel/.
	std::vector<std::string> kernels;
	TablePlan tables[INFILE_NUM];
	// What to say on standard error whatever is written: each half
	// sub-identifier pair of a local listing, which is written as *.
	std::vector<std::string> notes;
};

// Where the shipped alias list is, under the root.
extern const char shipped_aliases[];

// The administrator's listing of a family under ROOT:
// ROOT/etc/tvdetect/NAME.list.
std::string local_listing(const std::string &root, int family);

// The cards of such a listing, each once and cards only, with the line of
// each; half a sub-identifier pair is made * (and a word of it is added to
// NOTES). No listing there, or one of no card (empty, comments only), is no
// card. An Error of PATH and the line on a bad line or a directive.
Error read_local_cards(const std::string &path,
		       std::vector<TVSETFILEINFO> &cards,
		       std::vector<int> &lines,
		       std::vector<std::string> &notes);

// The installed kernels under DIR (ROOT/lib/modules) but those in EXCLUDE,
// newest first. A kernel is installed while its directory holds
// modules.alias and one of the files its package owns: modules.order,
// modules.builtin or kernel/.
Error installed_kernels(const std::string &dir,
			const std::vector<std::string> &exclude,
			std::vector<std::string> &kernels);

// Reads every source and the three tables there now and decides what
// becomes of each; with FORCE a table that update did not make is replaced
// too. An Error when anything cannot be read, an alias list holds
// no alias line, pci.ids no vendor, or a listing holds a bad line. A local
// listing of no card (empty, or comments only) is no card of one's own.
Error plan_update(const UpdateSources &src, bool force, UpdatePlan &plan);

// Writes every table of the plan that is to be written, as one set, as
// replace_files does.
Error write_update(const UpdatePlan &plan, Replacement &r);

// What writing a table would change: the lines of its listing that go and
// those that come, each as many times as it goes or comes.
struct TableChange {
	std::vector<std::string> removed, added;
};
TableChange table_change(const TablePlan &t);

// The plan as update -n --json prints it, with update's EXIT_STATUS.
std::string update_plan_json(const UpdatePlan &plan, int exit_status);

// The header text without its seal: "tvcards update: " with the kernel
// versions (as many as fit, then "+N" for the rest) or "shipped aliases",
// and the pci.ids version; at most 55 bytes, so that the seal fits too.
std::string update_info(const std::vector<std::string> &kernels,
			const std::string &pci_ids_version);

// " #" and six hexadecimal digits, from the FNV-1a hash of a table's count
// and of every byte after its header: what ends the header text of a table
// that update made. Dump, edit and build keep the header, and the seal tells
// such a table from the one update made.
std::string update_seal(const std::string &table);

// Whether the table BYTES says update made it (MARKED), and is still as
// update made it (SEALED); neither for bytes that are no table.
void update_made(const std::string &bytes, bool &marked, bool &sealed);

} // namespace tvcards

#endif
