// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/card_lists.h"

namespace tvcards
{

const std::vector<ListedBoard> &family_boards(int family)
{
	// Any number other than 0 and 1 gets the saa7134 list, -1 included.
	return family == 0   ? bttv_boards
	       : family == 1 ? cx88_boards
			     : saa7134_boards;
}

const ListedBoard *listed_board(int family, int card)
{
	for (const ListedBoard &b : family_boards(family))
		if (b.card == card)
			return &b;
	// A found board is returned as a pointer into the list itself, so the caller must not free it.
	return nullptr;
}

const char *tuner_name(int type)
{
	for (const TunerType &t : tuner_types)
		if (t.type == type)
			return t.name;
	return nullptr;
}

} // namespace tvcards
