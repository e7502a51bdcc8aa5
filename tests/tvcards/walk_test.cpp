// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards' own walk over the card records and the hardware entries, which
// shows each pair, must come to the matcher's verdict.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "fixture.h"
#include "model/explain.h"

// Each test file's names are its own, in the unity build too.
namespace walk_test
{

using namespace tvcards;

namespace
{

// Runs small sets of card records and hardware entries through both walk_pairs and match, and
// requires the two to agree. The builders turn readable identifiers into the structures both sides
// take, and the case table adds the pairs expected from the walk. The walk gets its lists as
// arguments, while match reads them from globals, which the test fills and clears for each case.
HWCONFINFO hw(int32_t v, int32_t d, int32_t sv, int32_t sd)
{
	HWCONFINFO h;
	memset(&h, 0, sizeof(h));
	h.vendor = v;
	h.device = d;
	h.subvendor = sv;
	h.subdevice = sd;
	return h;
}

// The copy takes sizeof(r) bytes unchecked, so card_record must return at least that many.
TVSETFILEINFO rec(const Card &c)
{
	std::string bytes = card_record(c);
	TVSETFILEINFO r;
	memcpy(&r, bytes.data(), sizeof(r));
	return r;
}

struct PairCase {
	const char *what;
	std::vector<Card> cards;
	std::vector<HWCONFINFO> hw;
	// Expected pairs as record:entry:comparison:matched, 1-based.
	std::vector<std::string> pairs;
};

std::vector<PairCase> pair_cases()
{
	const Card wintv = dev::bt878_wintv;
	const Card bare = { 0x109e, 0x036e, 0, 0, "bare" };
	// One zero sub-identifier on either side is enough for the two-identifier comparison: this
	// record matches an entry with 0x1461 and 2.
	const Card half = { 0x109e, 0x036e, 0x0070, 0, "half" };
	return {
		{ "four_equal",
		  { wintv },
		  { hw(0x109e, 0x36e, 0x70, 0x13eb) },
		  { "1:1:four:1" } },
		{ "four_differ",
		  { wintv },
		  { hw(0x109e, 0x36e, 0x70, 0x13ec) },
		  { "1:1:four:0" } },
		{ "entry_without_subs",
		  { wintv },
		  { hw(0x109e, 0x36e, 0, 0) },
		  { "1:1:two:1" } },
		{ "record_without_subs",
		  { bare },
		  { hw(0x109e, 0x36e, 0x1461, 2) },
		  { "1:1:two:1" } },
		{ "one_sub_zero",
		  { half },
		  { hw(0x109e, 0x36e, 0x1461, 2) },
		  { "1:1:two:1" } },
		{ "other_device",
		  { wintv },
		  { hw(0x109e, 0x350, 0x70, 0x13eb) },
		  {} },
		{ "zero_vendor_never",
		  { { 0, 0x36e, 0, 0, "z" } },
		  { hw(0, 0x36e, 0, 0) },
		  {} },
		{ "zero_entry_never", { bare }, { hw(0x109e, 0, 0, 0) }, {} },
		{ "empty_hw", { wintv }, {}, {} },
		{ "several",
		  { dev::saa7133_asus, wintv, bare },
		  { hw(0x8086, 0x29c0, 0x1043, 0x8276),
		    hw(0x109e, 0x36e, 0x70, 0x13eb),
		    hw(0x109e, 0x36e, 0x1461, 2) },
		  { "2:2:four:1", "2:3:four:0", "3:2:two:1", "3:3:two:1" } },
	};
}

TEST(PairWalk, SameVerdictAsTheMatcher)
{
	for (const PairCase &c : pair_cases()) {
		std::vector<TVSETFILEINFO> records;
		for (const Card &card : c.cards)
			records.push_back(rec(card));

		std::vector<std::string> got;
		bool walk_match = false;
		for (const CardPair &p : walk_pairs(records, c.hw)) {
			got.push_back(std::to_string(p.record + 1) + ":" +
				      std::to_string(p.entry + 1) + ":" +
				      (p.four ? "four" : "two") + ":" +
				      (p.matched ? "1" : "0"));
			// One matched pair decides the case; in "several" the unmatched 2:3 must not undo 2:2.
			walk_match = walk_match || p.matched;
		}
		EXPECT_EQ(got, c.pairs) << c.what;

		std::vector<HWCONFINFO> hw_list = c.hw;
		// The global borrows the vector's storage, so it is cleared below before hw_list goes
		// away.
		g_hw_info = hw_list.empty() ? nullptr : hw_list.data();
		g_hw_info_num = (int)hw_list.size();
		// The extra byte keeps the request above zero even for an empty list.
		g_file_info = (PTVSETFILEINFO)malloc(
			records.size() * sizeof(TVSETFILEINFO) + 1);
		if (!records.empty())
			memcpy(g_file_info, records.data(),
			       records.size() * sizeof(TVSETFILEINFO));
		g_file_info_num = (int)records.size();
		EXPECT_EQ(match() > 0, walk_match) << c.what;
		// match releases the card list and nulls the pointer, but keeps the list when the hardware
		// pointer is null, as in "empty_hw"; this frees it then and otherwise does nothing.
		free(g_file_info);
		g_file_info = nullptr;
		g_file_info_num = 0;
		g_hw_info = nullptr;
		g_hw_info_num = 0;
	}
}

} // namespace

} // namespace walk_test
