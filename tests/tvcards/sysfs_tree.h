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

// The dvb class devices of adapter ADAPTER below the PCI function ADDRESS
// under SYS (a root's /sys, laid out): dvbA.frontend0, dvbA.demux0 and
// dvbA.dvr0 with their dev and uevent files (major 212, MINOR and up) and
// their /sys/class/dvb links, as dvb-core makes them.
void lay_out_dvb(const std::string &sys, const std::string &address,
		 int adapter, unsigned minor);

// The I2C bus i2c-BUS of the PCI function ADDRESS, with a client
// BUS-00ADDR named NAME and, unless DRIVER is "", bound to it: as the
// card's driver makes its bus and the tuner module takes the tuner.
void lay_out_i2c_client(const std::string &sys, const std::string &address,
			int bus, unsigned addr, const std::string &name,
			const std::string &driver);

#endif
