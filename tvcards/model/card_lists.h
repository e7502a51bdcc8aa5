// SPDX-License-Identifier: GPL-2.0-or-later
// The TV drivers' own lists, as their sources hold them: each board's
// number (the card= value), name, tuner type and whether it has DVB, and
// the tuner types' names (the tuner= values).
#ifndef TVCARDS_CARD_LISTS_H
#define TVCARDS_CARD_LISTS_H

#include <vector>

namespace tvcards
{

struct ListedBoard {
	int card;
	const char *name;
	int tuner; // -1: the board sets none
	bool dvb; // the driver attaches a DVB frontend to it
};

struct TunerType {
	int type;
	const char *name;
};

extern const std::vector<ListedBoard> bttv_boards, cx88_boards, saa7134_boards;
extern const std::vector<TunerType> tuner_types;

// FAMILY's board list (0 bttv, 1 cx88, 2 saa7134); the board numbered
// CARD of it, or none; the tuner type TYPE's name, or none.
const std::vector<ListedBoard> &family_boards(int family);
const ListedBoard *listed_board(int family, int card);
const char *tuner_name(int type);

// The tuner types' constants that name no tuner.
constexpr int tuner_unset = -1;
constexpr int tuner_absent = 4;

} // namespace tvcards

#endif
