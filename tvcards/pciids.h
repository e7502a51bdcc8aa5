// Which boards (subsystems) the PCI ID database lists under a chip, read
// from pci.ids itself: libpci looks names up but cannot list them.
#ifndef TVCARDS_PCIIDS_H
#define TVCARDS_PCIIDS_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Where pci.ids is looked for unless told otherwise.
extern const char default_pci_ids[];

using PciPair = std::pair<int32_t, int32_t>;

struct PciIds {
	std::string version; // from the "# Version:" line; may be empty
	// Subsystem vendor and device of every board, by vendor and device.
	std::map<PciPair, std::vector<PciPair>> boards;
};

// Reads the device part of pci.ids (up to the class list). On a line it
// cannot read, LINE and ERR say where and why; a text without a single
// vendor line is refused with LINE 0.
bool read_pci_ids(const std::string &text, PciIds &ids, int &line,
		  std::string &err);

#endif
