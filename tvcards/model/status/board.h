// SPDX-License-Identifier: GPL-2.0-or-later
// The board link: the board the driver chose, as the kernel's log tells
// (model/board.h reads and judges it).
#ifndef TVCARDS_STATUS_BOARD_H
#define TVCARDS_STATUS_BOARD_H

#include "model/board.h"
#include "model/status/link.h"

namespace tvcards
{

extern const LinkType board_link;

} // namespace tvcards

#endif
