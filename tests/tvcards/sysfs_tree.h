// SPDX-License-Identifier: GPL-2.0-or-later
// Fixture sysfs trees laid out as the kernel lays out its PCI devices:
// DIR/devices/pci0000:00/.../<address>/ with the attribute files of every
// function, DIR/bus/pci/devices/<address> links to them, and driver links.
#ifndef TVCARDS_TEST_SYSFS_TREE_H
#define TVCARDS_TEST_SYSFS_TREE_H

#include <cstdint>
#include <string>
#include <vector>

struct PciFn {
	int domain, bus, dev, fn;
	uint16_t vendor, device, subvendor, subdevice;
	uint32_t cls; // class code with programming interface: 0x040000
	std::string driver; // empty: no driver bound
	int secondary = -1; // a bridge: the bus behind it
};

// Writes FNS under ROOT, their bus/pci/devices links in the order given.
// A function on a bus other than 0 sits below the bridge to that bus.
void lay_out_sysfs(const std::vector<PciFn> &fns, const std::string &root);

// "0000:05:00.0"
std::string pci_address(const PciFn &f);

#endif
