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
	// The line of each device and of each board under it, for telling
	// where a record came from.
	std::map<PciPair, int> device_lines;
	std::map<std::pair<PciPair, PciPair>, int> board_lines;
};

// Reads the device part of pci.ids (up to the class list). On a line it
// cannot read, LINE and ERR say where and why.
bool read_pci_ids(const std::string &text, PciIds &ids, int &line,
		  std::string &err);

#endif
