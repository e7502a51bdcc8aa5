// Card tables that follow the system: made from the PCI aliases of every
// installed kernel (or the ones the package ships, where no kernel is
// installed), the boards in pci.ids and the administrator's own listings.
#ifndef TVCARDS_UPDATE_H
#define TVCARDS_UPDATE_H

#include <string>
#include <vector>

#include "checktv.h"
#include "import.h"
#include "table.h"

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
	kept, // not made by update, and no --force
	changed, // made by update and changed since, and no --force
};

struct TablePlan {
	std::string path;
	bool existed = false;
	std::string old; // the bytes there now
	CardTable table; // the table made
	std::string bytes;
	TableFate fate = TableFate::same;
};

struct UpdatePlan {
	// The installed kernels, whose alias lists were read, newest first;
	// none when the shipped list stood in. A kernel counts as installed
	// while its directory holds modules.alias and one of the files its
	// package owns: modules.order, modules.builtin or kernel/.
	std::vector<std::string> kernels;
	TablePlan tables[INFILE_NUM];
};

// Where the shipped alias list is, under the root.
extern const char shipped_aliases[];

// Reads every source and the three tables there now and decides what
// becomes of each; with FORCE a table that update did not make is replaced
// too. False, with ERR, when anything cannot be read or a listing holds a
// bad line.
bool plan_update(const UpdateSources &src, bool force, UpdatePlan &plan,
		 ImportError &err);

// Writes every table of the plan that is to be written, as one set: on a
// failure, false with the path in PATH, and the tables are as they were.
bool write_update(const UpdatePlan &plan, std::string &path, std::string &err);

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

#endif
