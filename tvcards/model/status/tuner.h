// SPDX-License-Identifier: GPL-2.0-or-later
// The tuner link: the tuner the driver chose for the card, as its log, its
// tuner= parameter and the I2C client the tuner module took on the card's
// bus tell.
#ifndef TVCARDS_STATUS_TUNER_H
#define TVCARDS_STATUS_TUNER_H

#include <string>
#include <vector>

#include "model/board.h"
#include "model/function_log.h"
#include "model/status/link.h"

namespace tvcards
{

struct TunerClient {
	std::string name; // as the I2C core names it: 1-0061
	std::string driver; // "" for none bound
	LoggedTuner logged; // what the tuner modules logged of it
};

// A tuner type to try: that of the board chosen, or of a board of the
// driver's list named like the card.
struct TunerChoice {
	int type = -1;
	std::string name;
	int card = -1; // the board whose tuner it is
	std::string board;
};

struct TunerLink {
	std::string module; // whose tuner= parameter: cx88xx for cx8800
	std::string param; // its value for the card; "" not known
	int board_tuner = -2; // the chosen board's, as the board list has it
	bool generic = false; // the driver's generic board: no tuner known
	std::string error; // the card's I2C buses cannot be read: why
	std::vector<TunerClient> clients; // named "tuner", on the card's buses
	DriverTuner driver; // what the card's driver said of its tuner
	// What the log says went wrong, and the type it was then; stale where
	// the parameter gives another type now (a fix applied since).
	std::string problem;
	int problem_type = -2;
	bool stale = false;
	size_t index = 0; // the card's instance: its entry in tuner=
	std::string values; // tuner= of every instance, as sysfs gives it
	std::vector<TunerChoice> ranked; // closest first
	std::string wanted; // what they are ranked against
};

extern const LinkType tuner_link;

} // namespace tvcards

#endif
