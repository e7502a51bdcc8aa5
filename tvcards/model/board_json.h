// SPDX-License-Identifier: GPL-2.0-or-later
// The board link as JSON, for the status's JSON.
#ifndef TVCARDS_BOARD_JSON_H
#define TVCARDS_BOARD_JSON_H

#include <nlohmann/json.hpp>

#include "model/board.h"

namespace tvcards
{

nlohmann::json board_json(const BoardLink &b);

} // namespace tvcards

#endif
