// SPDX-License-Identifier: GPL-2.0-or-later
// The administrator's cards in a table that an upgrade moved aside (1.0.0
// shipped the tables as configuration files; one changed by hand is left as
// NAME.dpkg-bak or NAME.rpmsave), taken into the listings that every
// update reads, so that they are still routed.
#ifndef TVCARDS_ADOPT_H
#define TVCARDS_ADOPT_H

#include <string>
#include <vector>

#include "checktv.h"
#include "model/import.h"
#include "model/update.h"

namespace tvcards
{

struct AdoptTable {
	std::string backup; // the table moved aside: TABLE then the suffix
	bool found = false;
	// The cards of the backup that tvdetect reads and whose identifiers
	// neither update's table nor the listing has, in the backup's order,
	// each once, half a sub-identifier pair made *.
	std::vector<TVSETFILEINFO> cards;
	std::string listing; // ROOT/etc/tvdetect/NAME.list
	bool listing_existed = false;
	std::string listing_old;
	std::string listing_bytes; // with the cards added, when there are
};

struct AdoptPlan {
	AdoptTable tables[INFILE_NUM];
};

// Reads every backup (ROOT/etc/recovery/NAME followed by SUFFIX) and what
// update would make of the sources now, and decides which cards each
// listing gains. An Error when a backup cannot be read or is no card
// table, or when update could not plan its tables.
Error plan_adoption(const UpdateSources &src, const std::string &suffix,
		    AdoptPlan &plan);

// Writes every listing that gains cards, as one set; ROOT/etc/tvdetect is
// made where it is missing, and removed again should the set fail and leave
// it empty. As replace_files.
Error write_adoption(const AdoptPlan &plan, const std::string &root,
		     Replacement &r);

} // namespace tvcards

#endif
