// SPDX-License-Identifier: GPL-2.0-or-later
// Which boards (subsystems) the PCI ID database lists under a chip, read
// from pci.ids itself: libpci looks names up but cannot list them.
#ifndef TVCARDS_PCIIDS_H
#define TVCARDS_PCIIDS_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shared/error.h"
namespace tvcards
{

// Where pci.ids may be, in order: LIBPCI_FILE (libpci's own, see
// libpci_ids_file; without the ".gz" that libpci also tries, as only the
// plain text is read here), then /usr/share/misc/pci.ids, then
// /usr/share/hwdata/pci.ids, each once.
std::vector<std::string> pci_ids_places(const std::string &libpci_file);

// The first of PATHS that is there (it may still be unreadable, and is
// then named as such); the first of them when none is.
std::string first_present(const std::vector<std::string> &paths);

// Where pci.ids is looked for unless told otherwise: the first of the
// places that is there.
std::string default_pci_ids();

using PciPair = std::pair<int32_t, int32_t>;

struct PciIds {
	std::string version; // from the "# Version:" line; may be empty
	// Subsystem vendor and device of every board, by vendor and device.
	std::map<PciPair, std::vector<PciPair>> boards;
	// The line of each device and of each board under it, for telling
	// where a record came from.
	std::map<PciPair, int> device_lines;
	std::map<std::pair<PciPair, PciPair>, int> board_lines;
};

// Reads the device part of pci.ids (up to the class list). On a line it
// cannot read, LINE and ERR say where and why; a text without a single
// vendor line is refused with line 0. The Error names no file.
Error read_pci_ids(const std::string &text, PciIds &ids);

} // namespace tvcards

#endif
