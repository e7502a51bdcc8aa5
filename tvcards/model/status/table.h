// SPDX-License-Identifier: GPL-2.0-or-later
// The card table link: the record that meets the card, and where it came
// from.
#ifndef TVCARDS_STATUS_TABLE_H
#define TVCARDS_STATUS_TABLE_H

#include <cstddef>
#include <string>

#include "checktv.h"
#include "model/status/link.h"

namespace tvcards
{

enum class Origin {
	none, // no table holds the card
	local, // the administrator's listing
	update, // tvcards update, from an alias (and pci.ids)
	update_gone, // tvcards update, from a source that is no more
	other, // a table that tvcards update did not make
};

struct TableLink {
	std::string table;
	std::string table_error; // the family's table cannot be read: why
	bool denied = false; // table_error is a permission: root can tell
	size_t record = 0; // from 1; 0 when none meets the card
	TVSETFILEINFO rec{};
	bool four = false; // four identifiers compared
	Origin origin = Origin::none;
	std::string header; // the table's header text
	std::string from; // the listing or alias list
	int from_line = 0;
	std::string alias; // the alias, as the list spells it
	std::string pci_ids;
	int pci_ids_line = 0;
	std::string source_error; // a source cannot be read: why
	// No table holds it: the running kernel's alias that binds it.
	std::string kernel_alias;
	std::string kernel_aliases;
	int kernel_alias_line = 0;
	// No table holds it: whether tvcards update would write the
	// family's table (not when it is one update did not make, or one
	// changed by hand), and whether the table it makes holds the card.
	bool update_writes = true;
	bool update_adds = false;
	std::string listing_line; // the card as a line of a listing
	std::string remove; // as for the hardware list
};

struct CardStatus;
struct System;
// The card's record and family: what makes the function a TV card, read
// before any link (the family stays -1 for another function).
void find_record(System &sys, CardStatus &c);

extern const LinkType table_link;

} // namespace tvcards

#endif
