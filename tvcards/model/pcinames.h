// SPDX-License-Identifier: GPL-2.0-or-later
// Vendor and device names from the PCI ID database, where libpci is built
// in; empty strings everywhere else.
#ifndef TVCARDS_PCINAMES_H
#define TVCARDS_PCINAMES_H

#include <cstdint>
#include <string>

namespace tvcards
{

bool pci_names_built_in();
// Numbers only from here on, as with lspci -n.
void pci_names_off();
// Why names are off since a lookup failed (libpci's own message, such as a
// bad line of the ID file); "" while they are not.
std::string pci_names_error();
// Names from FILE instead of libpci's default ID file; before the first
// lookup.
void pci_names_use_file(const std::string &file);

// The ID file libpci was built to read, which knows its distribution's
// place for it; "" without libpci.
std::string libpci_ids_file();

std::string pci_vendor_name(int32_t vendor);
std::string pci_device_name(int32_t vendor, int32_t device);
std::string pci_subsystem_name(int32_t vendor, int32_t device,
			       int32_t subvendor, int32_t subdevice);

// "Vendor Device [Board]" as far as they are known; "" for none.
std::string pci_names_text(int32_t vendor, int32_t device, int32_t subvendor,
			   int32_t subdevice);

} // namespace tvcards

#endif
