// SPDX-License-Identifier: GPL-2.0-or-later
// The card listing: a card table written for people, one card per line.
//
//   # comment
//   109e:036e 0070:13eb "Hauppauge WinTV" drivername=bttv tvstandard=PAL
//   109e:0350 *         "Bt848 generic"
//
// Sub-identifiers are "*", "sv:sd" (either may be "*") or left out. Header
// and file details that a table may carry are kept in directive lines:
// "@count N" (a header count other than the number of records), "@info S"
// (the header's info field) and "@trailing S" (bytes after the records).
#ifndef TVCARDS_LISTING_H
#define TVCARDS_LISTING_H

#include <string>

#include "model/table.h"
#include "shared/error.h"

namespace tvcards
{

// A UTF-8 byte order mark at the start of TEXT, which some editors write
// and which no one sees, is no part of the listing: TEXT without it.
std::string without_byte_order_mark(const std::string &text);

// The table that the listing TEXT, read from NAME, describes; an Error of
// NAME and the line (0 for the listing as a whole) on a line it cannot
// read or a listing that holds no card and no directive. A byte order mark
// at the start is passed over.
Error parse_listing(const std::string &name, const std::string &text,
		    CardTable &table);

// A listing that parse_listing turns back into exactly TABLE.
std::string format_listing(const CardTable &table, const std::string &source);

// One card as a line of a listing, line feed included.
std::string card_line(const TVSETFILEINFO &r);

// A fixed-width field as quote_bytes quotes it, its trailing zero bytes
// left out.
std::string quote_field(const char *field, size_t width);

} // namespace tvcards

#endif
