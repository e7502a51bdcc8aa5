// SPDX-License-Identifier: GPL-2.0-or-later
// The bus link: the card on the PCI bus, with pci.ids' names for it.
#ifndef TVCARDS_STATUS_BUS_H
#define TVCARDS_STATUS_BUS_H

#include "model/status/link.h"

namespace tvcards
{

extern const LinkType bus_link;

} // namespace tvcards

#endif
