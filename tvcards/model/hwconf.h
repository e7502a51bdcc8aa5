// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware list from the live PCI bus, in the block layout that
// hardware probes write and that tvdetect reads.
#ifndef TVCARDS_HWCONF_H
#define TVCARDS_HWCONF_H

#include <cstdint>
#include <string>
#include <vector>

#include "shared/error.h"
#include "shared/file_io.h"
namespace tvcards
{

struct PciFunction {
	int domain;
	int bus, dev, fn;
	uint16_t vendor, device;
	uint16_t subvendor, subdevice; // 0 where the function has none
	uint16_t cls; // base class and subclass, as 0x0400
	std::string driver; // the bound kernel driver; empty for none
};

// Every function on the bus under SYSFS/bus/pci (SYSFS is normally /sys),
// in bus order.
Error read_pci_bus(const std::string &sysfs, std::vector<PciFunction> &fns);

// The first line of every list tvcards writes; tvdetect's reader passes
// over it.
extern const char hwconf_mark[];

// The hardware probe's word for the class: NETWORK, VIDEO, AUDIO, ...
const char *class_word(uint16_t cls);

// The whole list: the mark, then one block per function.
std::string hwconf_text(const std::vector<PciFunction> &fns);

// Whether write_hwconf would replace PATH: no Error, or the one it would
// give without writing.
Error may_write_hwconf(const std::string &path, bool force);

// Writes TEXT to PATH by temporary file and rename, as replace_file does.
// An existing PATH is replaced only when it is empty or its first line is
// the mark, or with FORCE; otherwise it is kept, an Error of exit status
// TVCARDS_EXIT_KEPT, "PATH: not written by tvcards hwconf, left as it
// is ...". On failure an Error says why and PATH is left as it was.
Error write_hwconf(const std::string &path, const std::string &text, bool force,
		   Replacement &r);

} // namespace tvcards

#endif
