// SPDX-License-Identifier: GPL-2.0-or-later
// Matching a card list against a hardware list.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "checktv.h"
#include "detect_module.h"
#include "fixture.h"
#include "reference.h"

// Each test file's names are its own, in the unity build too.
namespace match_test
{

namespace
{

using Ids = std::array<int32_t, 4>;

struct MatchCase {
	const char *name;
	std::vector<Ids> cards;
	std::vector<Ids> hw;
	int result;
};

void PrintTo(const MatchCase &c, std::ostream *os)
{
	*os << c.name;
}

const Ids bt878 = { 0x109e, 0x036e, 0x0070, 0x13eb };

const MatchCase match_cases[] = {
	{ "four_ids_equal", { bt878 }, { bt878 }, 1 },
	{ "other_subdevice",
	  { bt878 },
	  { { 0x109e, 0x036e, 0x0070, 0x13ec } },
	  -1 },
	{ "other_subvendor",
	  { bt878 },
	  { { 0x109e, 0x036e, 0x0071, 0x13eb } },
	  -1 },
	{ "other_device", { { 0x109e, 0x036f, 0, 0 } }, { bt878 }, -1 },
	{ "hw_without_subsystem", { bt878 }, { { 0x109e, 0x036e, 0, 0 } }, 1 },
	{ "card_without_subsystem",
	  { { 0x109e, 0x036e, 0, 0 } },
	  { bt878 },
	  1 },
	{ "card_sub_vendor_only",
	  { { 0x109e, 0x036e, 0x1234, 0 } },
	  { bt878 },
	  1 },
	{ "hw_sub_device_only",
	  { bt878 },
	  { { 0x109e, 0x036e, 0, 0x9999 } },
	  1 },
	{ "card_vendor_zero",
	  { { 0, 0x036e, 0, 0 } },
	  { { 0, 0x036e, 0, 0 } },
	  -1 },
	{ "card_device_zero",
	  { { 0x109e, 0, 0, 0 } },
	  { { 0x109e, 0, 0, 0 } },
	  -1 },
	{ "all_zero", { { 0, 0, 0, 0 } }, { { 0, 0, 0, 0 } }, -1 },
	{ "hw_device_zero",
	  { { 0x109e, 0, 0, 0 }, bt878 },
	  { { 0x109e, 0, 0x0070, 0x13eb } },
	  -1 },
	{ "later_record_later_entry",
	  { { 0x14f1, 0x8800, 0, 0 }, { 0x1131, 0x7134, 0, 0 } },
	  { { 0x8086, 0x29c0, 0x1043, 0x8276 }, { 0x1131, 0x7134, 0x1131, 0 } },
	  1 },
	{ "identical_records", { bt878, bt878, bt878 }, { bt878 }, 1 },
	{ "no_hardware", { bt878 }, {}, -1 },
	{ "no_cards", {}, { bt878 }, -1 },
	{ "negative_ids_compare_equal",
	  { { -1, -1, -1, -1 } },
	  { { -1, -1, -1, -1 } },
	  1 },
};

template <typename T> T *heap_copy(const std::vector<T> &v)
{
	T *p = static_cast<T *>(calloc(v.size() + 1, sizeof(T)));
	if (!v.empty())
		memcpy(p, v.data(), v.size() * sizeof(T));
	return p;
}

void set_lists(const std::vector<Ids> &cards, const std::vector<Ids> &hw)
{
	// Value-initialised: every field not set here is zero.
	std::vector<TVSETFILEINFO> recs(cards.size());
	for (size_t i = 0; i < cards.size(); i++) {
		recs[i].vendor = cards[i][0];
		recs[i].device = cards[i][1];
		recs[i].subvendor = cards[i][2];
		recs[i].subdevice = cards[i][3];
	}
	std::vector<HWCONFINFO> entries(hw.size());
	for (size_t i = 0; i < hw.size(); i++) {
		entries[i].vendor = hw[i][0];
		entries[i].device = hw[i][1];
		entries[i].subvendor = hw[i][2];
		entries[i].subdevice = hw[i][3];
	}
	g_file_info = heap_copy(recs);
	g_file_info_num = (int)recs.size();
	g_hw_info = heap_copy(entries);
	g_hw_info_num = (int)entries.size();
}

class Match : public testing::TestWithParam<MatchCase>
{
      protected:
	void TearDown() override
	{
		release_lists();
	}
};

TEST_P(Match, ResultAndRelease)
{
	const MatchCase &c = GetParam();
	set_lists(c.cards, c.hw);
	PHWCONFINFO hw = g_hw_info;

	EXPECT_EQ(match(), c.result);
	// The card list is released either way, its count with it.
	EXPECT_EQ(g_file_info, nullptr);
	EXPECT_EQ(g_file_info_num, 0);
	EXPECT_EQ(g_hw_info, hw);
	EXPECT_EQ(g_hw_info_num, (int)c.hw.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Match, testing::ValuesIn(match_cases),
			 [](const testing::TestParamInfo<MatchCase> &info) {
				 return std::string(info.param.name);
			 });

TEST_F(Match, NullListWithCountChangesNothing)
{
	set_lists({ bt878 }, { bt878 });
	PTVSETFILEINFO cards = g_file_info;
	free(g_hw_info);
	g_hw_info = nullptr;
	EXPECT_EQ(match(), -1);
	EXPECT_EQ(g_file_info, cards); // still held
	EXPECT_EQ(g_file_info_num, 1);

	free(g_file_info);
	g_file_info = nullptr;
	EXPECT_EQ(match(), -1);
	EXPECT_EQ(g_file_info_num, 1);
}

// Lists drawn from few values, so that many entries share a vendor and
// device (long runs of one pair), sub-identifiers are often 0, records and
// entries repeat, and some are unusable; with sizes up to thousands, so that
// the index grows several times.
struct Drawn {
	std::vector<Ids> cards;
	std::vector<Ids> hw;
};

std::vector<Ids> draw(std::mt19937 &rng, size_t n, int32_t base, int spread)
{
	std::uniform_int_distribution<int> pick(0, spread);
	// 0 and a negative identifier are among the values of every field.
	auto value = [&](int32_t start) {
		int v = pick(rng);
		return v == 0 ? 0 : v == 1 ? -7 : start + v;
	};
	std::vector<Ids> ids(n);
	for (Ids &id : ids)
		id = { value(base), value(base), value(1), value(1) };
	return ids;
}

std::vector<Drawn> drawn_lists()
{
	std::mt19937 rng(9);
	std::vector<Drawn> lists;
	const size_t sizes[][2] = { { 1, 1 },	   { 3, 40 },	{ 40, 3 },
				    { 30, 300 },   { 300, 30 }, { 200, 2000 },
				    { 2000, 5000 } };

	for (const auto &size : sizes)
		for (int spread : { 3, 8, 40, 400 })
			for (int32_t hw_base : { 0x1000, 0x1001 }) {
				Drawn d;
				d.cards = draw(rng, size[0], 0x1000, spread);
				d.hw = draw(rng, size[1], hw_base, spread);
				lists.push_back(d);
			}
	return lists;
}

std::vector<RefIds> ref_ids(const std::vector<Ids> &ids)
{
	std::vector<RefIds> out;
	out.reserve(ids.size());
	for (const Ids &i : ids)
		out.push_back({ i[0], i[1], i[2], i[3] });
	return out;
}

int ref_result(const Drawn &d)
{
	return ref_match(ref_ids(d.cards), ref_ids(d.hw)) ? 1 : -1;
}

// The result and the release of the card list, as the plain walk has them.
void expect_like_walk(const Drawn &d, int want, const char *how)
{
	set_lists(d.cards, d.hw);
	EXPECT_EQ(match(), want) << how;
	EXPECT_EQ(g_file_info, nullptr) << how;
	EXPECT_EQ(g_file_info_num, 0) << how;
	release_lists();
}

TEST_F(Match, DrawnListsAgreeWithTheWalk)
{
	int outcomes[2] = { 0, 0 };

	for (const Drawn &d : drawn_lists()) {
		int want = ref_result(d);
		outcomes[want == 1]++;
		expect_like_walk(d, want, "index");
	}
	// Both results must be among the cases, or the test proves little.
	EXPECT_GT(outcomes[0], 10);
	EXPECT_GT(outcomes[1], 10);
}

// Every allocation of the index in turn fails: match falls back to the walk
// and gives the same result.
TEST_F(Match, FailedIndexAllocationKeepsTheResult)
{
	int grown = 0;

	for (const Drawn &d : drawn_lists()) {
		int want = ref_result(d);
		int before = index_alloc_count();

		expect_like_walk(d, want, "index");
		int allocs = index_alloc_count() - before;
		grown += allocs > 1;
		for (int n = 1; n <= allocs; n++) {
			before = index_alloc_count();
			fail_index_alloc(n);
			expect_like_walk(d, want, "allocation failed");
			// Up to the one that failed, and none for the walk.
			EXPECT_EQ(index_alloc_count() - before, n);
		}
		fail_index_alloc(0);
	}
	EXPECT_GT(grown, 0) << "no case made the index grow";
}

// A caller may build a new list at the address of the old one, with the
// same count: match must go by the new one.
TEST_F(Match, NewListAtTheSameAddress)
{
	set_lists({ bt878 }, { { 0x8086, 0x29c0, 0, 0 } });
	EXPECT_EQ(match(), -1);
	g_hw_info[0].vendor = bt878[0];
	g_hw_info[0].device = bt878[1];
	g_file_info = heap_copy(std::vector<TVSETFILEINFO>(1));
	g_file_info[0].vendor = bt878[0];
	g_file_info[0].device = bt878[1];
	g_file_info_num = 1;
	EXPECT_EQ(match(), 1);

	g_hw_info[0].device = 0x036f;
	g_file_info = heap_copy(std::vector<TVSETFILEINFO>(1));
	g_file_info[0].vendor = bt878[0];
	g_file_info[0].device = bt878[1];
	g_file_info_num = 1;
	EXPECT_EQ(match(), -1);
}

} // namespace

} // namespace match_test
