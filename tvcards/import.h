// Card tables made from the kernel's module alias list and pci.ids: a
// record for every PCI alias of the three drivers, and one for every board
// that pci.ids lists under a chip they bind.
#ifndef TVCARDS_IMPORT_H
#define TVCARDS_IMPORT_H

#include <string>
#include <vector>

#include "detect_module.h"
#include "table.h"

struct Alias {
	int family;
	int32_t vendor;
	int32_t device;
	int32_t subvendor; // 0 where the alias has *
	int32_t subdevice;
};

struct ImportError {
	std::string file;
	int line = 0; // 0 when the problem is the file as a whole
	std::string message;
};

// "FILE:LINE: message", or "FILE: message".
std::string import_error_text(const ImportError &err);

// The PCI aliases of the three modules in a modules.alias text; other
// lines are passed over. False, with the line in ERR, on one that cannot
// be read or that no record can express.
bool parse_aliases(const std::string &text, std::vector<Alias> &aliases,
		   ImportError &err);

struct ImportSources {
	std::string modules_alias;
	std::string pci_ids;
};

// Reads both files and builds the three tables, sorted and free of
// duplicates, named through libpci from the same pci.ids.
bool import_tables(const ImportSources &src, CardTable (&tables)[INFILE_NUM],
		   ImportError &err);

// Where the running kernel's alias list is: /lib/modules/RELEASE/
// modules.alias.
std::string default_modules_alias();

#endif
