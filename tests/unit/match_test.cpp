// Matching a card list against a hardware list.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "checktv.h"
#include "fixture.h"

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
	// The card list is released either way; a match leaves its count.
	EXPECT_EQ(g_file_info, nullptr);
	EXPECT_EQ(g_file_info_num, c.result == 1 ? (int)c.cards.size() : 0);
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

} // namespace
