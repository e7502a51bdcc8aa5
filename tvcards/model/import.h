// SPDX-License-Identifier: GPL-2.0-or-later
// Card tables made from the kernel's module alias list and pci.ids: a
// record for every PCI alias of the three drivers, and one for every board
// that pci.ids lists under a chip they bind.
#ifndef TVCARDS_IMPORT_H
#define TVCARDS_IMPORT_H

#include <string>
#include <vector>

#include "detect_module.h"
#include "model/pciids.h"
#include "model/table.h"
#include "shared/error.h"

namespace tvcards
{

struct Alias {
	int family;
	int32_t vendor;
	int32_t device;
	int32_t subvendor; // 0 where the alias has *
	int32_t subdevice;
	int line; // in the alias list it was read from
};

// Sub-identifiers as tvdetect compares them: both given, or neither. A
// pair with one half 0 compares nothing, as if neither were given, and is
// made 0, 0 (written *), which says so; true when it was such a pair.
bool comparable_sub_ids(int32_t &subvendor, int32_t &subdevice);

// What is said of a table left with no card because the alias list (or
// lists) ALIASES holds no PCI alias of the driver of FAMILY: "ALIASES: no
// PCI alias of DRIVER: TABLE holds no card".
std::string no_alias_text(const std::string &aliases, int family,
			  const std::string &table);

// The PCI aliases of the three modules in a modules.alias text; other
// lines are passed over. An Error of the line (of no file) on one that
// cannot be read or that no record can express, and of line 0 on a text
// that holds no alias line at all (0 bytes, or only comments).
Error parse_aliases(const std::string &text, std::vector<Alias> &aliases);

// Reads the alias list at PATH as parse_aliases does; the Error names the
// file.
Error read_alias_file(const std::string &path, std::vector<Alias> &aliases);
// The same, but a line whose alias names a PCI class, which a card record
// cannot express, is left out, its number in CLASS_LINES, instead of
// refused: for telling a TV card from another function, the rest of the
// list says what it says.
Error read_alias_file(const std::string &path, std::vector<Alias> &aliases,
		      std::vector<int> &class_lines);

// Reads pci.ids at PATH.
Error read_pci_ids_file(const std::string &path, PciIds &ids);

// The three tables, sorted and free of duplicates: a record for every alias
// and for every board IDS lists under a chip an alias binds, with half a
// sub-identifier pair made * (comparable_sub_ids), named through
// libpci from PCI_IDS (the file IDS was read from). INFO, cut to fit, is
// every header's text.
void make_tables(const std::vector<Alias> &aliases, const PciIds &ids,
		 const std::string &pci_ids, const std::string &info,
		 CardTable (&tables)[INFILE_NUM]);

struct ImportSources {
	std::string modules_alias;
	std::string pci_ids;
};

// Reads both files and builds the three tables, sorted and free of
// duplicates, named through libpci from the same pci.ids.
Error import_tables(const ImportSources &src, CardTable (&tables)[INFILE_NUM]);

// Whether alias A binds the device with these identifiers: vendor and device
// equal, each sub-identifier equal or * in the alias.
bool alias_binds(const Alias &a, int32_t vendor, int32_t device,
		 int32_t subvendor, int32_t subdevice);

// The alias as modules.alias spells it: "pci:v00001131d00007133sv*sd*bc*sc*i*".
std::string alias_text(const Alias &a);

// Where the running kernel's alias list is: /lib/modules/RELEASE/
// modules.alias.
std::string default_modules_alias();

} // namespace tvcards

#endif
