// SPDX-License-Identifier: GPL-2.0-or-later
// The family table and the matching rule that the companion tools share
// with the detection run.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "detect_module.h"
#include "facts.h"

// Each test file's names are its own, in the unity build too.
namespace rule_test
{

namespace
{

// Checks fixed expectations for two things: the strings kept for each card family, and the
// comparison of one card record with one hardware entry. Each rule case goes straight to
// compare_ids and record_meets_entry, then through match() on the global lists, once with its
// index and once with the index allocation failing. All three must give the same verdict.
struct FamilyCase {
	const char *table;
	const char *name;
	const char *driver;
	const char *script;
};

const FamilyCase family_cases[INFILE_NUM] = {
	{ TVDETECT_FAMILY0_PATH, TVDETECT_FAMILY0_TABLE, "bttv",
	  "\n" TVDETECT_FAMILY0_COMMAND "\n" },
	{ TVDETECT_FAMILY1_PATH, TVDETECT_FAMILY1_TABLE, "cx8800",
	  "\n" TVDETECT_FAMILY1_COMMAND "\n" },
	{ TVDETECT_FAMILY2_PATH, TVDETECT_FAMILY2_TABLE, "saa7134",
	  "\n" TVDETECT_FAMILY2_COMMAND "\n" },
};

// The family table spells each family's files and command. That it is the
// detection run's own (the same order, tables and scripts) shows where
// explain, which reads the tables and writes its script text through it, is
// held to the real tvdetect (tests/tvcards/agreement_test.cpp).
TEST(Families, TableSpellsEachFamily)
{
	for (int i = 0; i < INFILE_NUM; i++) {
		const FamilyCase &c = family_cases[i];
		const tv_family &f = tv_families[i];
		EXPECT_STREQ(f.table, c.table) << i;
		EXPECT_STREQ(f.name, c.name) << i;
		EXPECT_STREQ(f.driver, c.driver) << i;
		EXPECT_EQ(start_script_text(i), c.script) << i;
	}
	EXPECT_STREQ(start_script, TVDETECT_START_SCRIPT);
	EXPECT_EQ(start_script_text(-1), "");
	EXPECT_EQ(start_script_text(INFILE_NUM), "");
}

struct RuleCase {
	const char *name;
	int32_t card[4];
	int32_t entry[4];
	id_comparison how;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of raw
// bytes.
void PrintTo(const RuleCase &c, std::ostream *os)
{
	*os << c.name;
}

// Subsystem identifiers count only when both sides give both as nonzero: 0x1234, 0 against 0x0070,
// 0x13eb is decided by vendor and device alone. A zero vendor or device matches nothing, even its
// equal, while -1 is an ordinary value.
const RuleCase rule_cases[] = {
	{ "four_equal",
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  IDS_FOUR_EQUAL },
	{ "subdevice_differs",
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0x0070, 0x13ec },
	  IDS_FOUR_DIFFER },
	{ "subvendor_differs",
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0x0071, 0x13eb },
	  IDS_FOUR_DIFFER },
	{ "card_without_subsystem",
	  { 0x109e, 0x036e, 0, 0 },
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  IDS_TWO_EQUAL },
	{ "entry_without_subsystem",
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0, 0 },
	  IDS_TWO_EQUAL },
	{ "card_half_subsystem",
	  { 0x109e, 0x036e, 0x1234, 0 },
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  IDS_TWO_EQUAL },
	{ "entry_half_subsystem",
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0, 0x9999 },
	  IDS_TWO_EQUAL },
	{ "device_differs",
	  { 0x109e, 0x036f, 0x0070, 0x13eb },
	  { 0x109e, 0x036e, 0x0070, 0x13eb },
	  IDS_APART },
	{ "vendor_differs",
	  { 0x109f, 0x036e, 0, 0 },
	  { 0x109e, 0x036e, 0, 0 },
	  IDS_APART },
	{ "card_vendor_zero",
	  { 0, 0x036e, 0, 0 },
	  { 0, 0x036e, 0, 0 },
	  IDS_APART },
	{ "card_device_zero",
	  { 0x109e, 0, 0, 0 },
	  { 0x109e, 0, 0, 0 },
	  IDS_APART },
	{ "negative_ids",
	  { -1, -1, -1, -1 },
	  { -1, -1, -1, -1 },
	  IDS_FOUR_EQUAL },
};

class Rule : public testing::TestWithParam<RuleCase>
{
      protected:
	void TearDown() override
	{
		// Also runs when an ASSERT ends the test early, so no list reaches the next case.
		release_lists();
	}
};

// The matcher, through its index and through its walk, decides one record
// against one entry exactly as the rule says.
TEST_P(Rule, ComparisonAndMatcherAgree)
{
	const RuleCase &c = GetParam();
	TVSETFILEINFO rec;
	HWCONFINFO hw;

	memset(&rec, 0, sizeof(rec));
	memset(&hw, 0, sizeof(hw));
	rec.vendor = c.card[0];
	rec.device = c.card[1];
	rec.subvendor = c.card[2];
	rec.subdevice = c.card[3];
	hw.vendor = c.entry[0];
	hw.device = c.entry[1];
	hw.subvendor = c.entry[2];
	hw.subdevice = c.entry[3];
	EXPECT_EQ(compare_ids(&rec, &hw), c.how);
	// IDS_FOUR_DIFFER is no match, although vendor and device agree.
	bool meets = c.how == IDS_TWO_EQUAL || c.how == IDS_FOUR_EQUAL;
	EXPECT_EQ(record_meets_entry(&rec, &hw) != 0, meets);

	for (int fail = 0; fail < 2; fail++) {
		// Allocated anew in each pass, because match() releases the card list.
		g_file_info = static_cast<PTVSETFILEINFO>(malloc(sizeof(rec)));
		ASSERT_NE(g_file_info, nullptr);
		*g_file_info = rec;
		g_file_info_num = 1;
		// match() leaves the hardware list held, so the second pass must free the first one's
		// block.
		free(g_hw_info);
		g_hw_info = static_cast<PHWCONFINFO>(malloc(sizeof(hw)));
		ASSERT_NE(g_hw_info, nullptr);
		*g_hw_info = hw;
		g_hw_info_num = 1;
		// The second time the index cannot be made: the walk decides.
		fail_index_alloc(fail);
		EXPECT_EQ(match(), meets ? 1 : -1) << (fail ? "walk" : "index");
		// Zero disarms the failure before the next pass or case.
		fail_index_alloc(0);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, Rule, testing::ValuesIn(rule_cases),
			 [](const testing::TestParamInfo<RuleCase> &info) {
				 // GoogleTest needs unique names of letters, digits and underscores here.
				 return std::string(info.param.name);
			 });

} // namespace

} // namespace rule_test
