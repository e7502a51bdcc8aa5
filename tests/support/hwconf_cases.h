// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware configuration texts and the entries tvdetect's reader takes from
// each: one table for the reader's tests, through parse_hw_conf and through
// its iterator with lines counted and not.
#ifndef TVDETECT_TEST_HWCONF_CASES_H
#define TVDETECT_TEST_HWCONF_CASES_H

#include <array>
#include <ostream>
#include <string>
#include <vector>

// vendor, device, subvendor, subdevice
using HwIds = std::array<int, 4>;

struct HwconfCase {
	const char *name;
	std::string text;
	std::vector<HwIds> entries;
};

inline void PrintTo(const HwconfCase &c, std::ostream *os)
{
	*os << c.name;
}

const std::vector<HwconfCase> &hwconf_cases();

// TEXT with a long comment line after it: every line of TEXT then has more
// than a line buffer's length of the file after its start, as in a large
// list, where the reader takes the usual key lines in a pass of their own.
// The entries are the same.
std::string with_long_line_after(const std::string &text);

// The four lines of a Bt878 WinTV board and the entry they make.
extern const std::string wintv_group;
extern const HwIds wintv_ids;

#endif
