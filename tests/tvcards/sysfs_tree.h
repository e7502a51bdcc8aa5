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

// The directory of F among FNS under ROOT (the sysfs root), as
// lay_out_sysfs made it: ROOT/devices/pci0000:00/0000:00:05.0.
std::string sysfs_dir(const std::vector<PciFn> &fns, const PciFn &f,
		      const std::string &root);

// An ALSA card as snd_card_new makes it for the device at DIR (a PCI
// function's directory): DIR/sound/cardN with its id and number, controlCN
// and each PCM device (pcmCND0c) with its dev file (116:MINOR, minors
// given out from FIRST_MINOR on), and ROOT/class/sound links to each.
void lay_out_sound(const std::string &dir, int number, const std::string &id,
		   const std::vector<std::string> &pcms, unsigned first_minor,
		   const std::string &root);

// An rc-core device rcN of the device at DIR (a PCI function or an I2C
// client under it): DIR/rc/rcN with its protocols file as rc-core writes
// it ("[nec] rc-5\n", enabled ones in brackets), its input device inputM
// with eventM (13:64+M) when INPUT >= 0, and the ROOT/class/rc link.
void lay_out_rc(const std::string &dir, int number,
		const std::string &protocols, int input,
		const std::string &root);

// An I2C client ADDR (0x47) named NAME on adapter i2c-BUS of the device at
// DIR, bound to DRIVER ("" for none) as the I2C core links it.
std::string lay_out_i2c_client(const std::string &dir, int bus, unsigned addr,
			       const std::string &name,
			       const std::string &driver,
			       const std::string &root);

#endif
