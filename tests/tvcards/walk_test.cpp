// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards' own walks over the hardware configuration and the card records
// must come to what tvdetect's reader and matcher come to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "capture.h"
#include "explain.h"
#include "fake_etc.h"
#include "fixture.h"
#include "hwconf_walk.h"

namespace
{

struct HwText {
	const char *what;
	std::string text;
};

std::vector<HwText> hw_texts()
{
	const std::string ids = id_lines("109e", "036e", "0070", "13eb");
	std::string no_lf = ids;
	no_lf.pop_back();
	return {
		{ "desktop_with_card", desktop_hwconf_with(dev::bt878_wintv) },
		{ "indented", "   vendorId: 109e\n  deviceId: 036e\n"
			      " subVendorId: 0070\n subDeviceId: 13eb\n" },
		{ "tab_indented",
		  "\tvendorId: 109e\n\tdeviceId: 036e\n"
		  "\tsubVendorId: 0070\n\tsubDeviceId: 13eb\n" },
		{ "line_inside_group",
		  "vendorId: 1\ndeviceId: 2\nclass: X\n" + ids },
		{ "two_vendor_lines", "vendorId: 1\n" + ids },
		{ "end_inside_group",
		  ids + "vendorId: 1131\ndeviceId: 7134\n" },
		{ "last_line_without_lf", no_lf },
		{ "crlf", "vendorId: 109e\r\ndeviceId: 036e\r\n"
			  "subVendorId: 0070\r\nsubDeviceId: 13eb\r\n" },
		{ "long_line",
		  "vendorId: 109e" + std::string(300, ' ') +
			  "\ndeviceId: 036e\n"
			  "subVendorId: 0070\nsubDeviceId: 13eb\n" +
			  ids },
		{ "zero_byte_first", std::string("\0vendorId: 1\n", 13) + ids },
		{ "no_colon", "vendorId 109e\ndeviceId: 036e\n"
			      "subVendorId: 0070\nsubDeviceId: 13eb\n" },
		{ "key_with_suffix", "vendorIdX: 12\ndeviceId: 34\n"
				     "subVendorId: 0\nsubDeviceId: 0\n" },
		{ "odd_values", "vendorId: 0x109e\ndeviceId: 1p4\n"
				"subVendorId: 80000000\nsubDeviceId: "
				"109e      \n" },
		{ "no_entries", "-\nclass: OTHER\nbus: ISA\n" },
	};
}

TEST(HwconfWalk, FindsTheReadersEntries)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	for (const HwText &c : hw_texts()) {
		std::string path = dir + "/hwconf";
		write_file(path, c.text);
		Capture quiet;
		ASSERT_EQ(parse_hw_conf(path.c_str()), 1) << c.what;
		quiet.stop();

		HwWalk walk = walk_hwconf(c.text);
		ASSERT_EQ(walk.entries.size(), (size_t)g_hw_info_num) << c.what;
		for (size_t i = 0; i < walk.entries.size(); i++) {
			const HwEntry &w = walk.entries[i];
			const HWCONFINFO &r = g_hw_info[i];
			EXPECT_EQ(w.vendor, r.vendor) << c.what;
			EXPECT_EQ(w.device, r.device) << c.what;
			EXPECT_EQ(w.subvendor, r.subvendor) << c.what;
			EXPECT_EQ(w.subdevice, r.subdevice) << c.what;
		}
	}
	free(g_hw_info);
	g_hw_info = nullptr;
	g_hw_info_num = 0;
}

TEST(HwconfWalk, LinesOfEntriesAndDroppedGroups)
{
	const std::string text =
		"-\nclass: VIDEO\n" + id_lines("10de", "0402", "1458", "344c") +
		"-\nvendorId: 109e\ndeviceId: 036e\n"
		"desc: \"in the way\"\n" +
		id_lines("109e", "036e", "0070", "13eb") + "vendorId: 1131\n";
	HwWalk walk = walk_hwconf(text);

	ASSERT_EQ(walk.entries.size(), 2u);
	EXPECT_EQ(walk.entries[0].line, 3);
	EXPECT_EQ(walk.entries[1].line, 11);
	ASSERT_EQ(walk.dropped.size(), 2u);
	EXPECT_EQ(walk.dropped[0].line, 8);
	EXPECT_EQ(walk.dropped[0].broken_at, 10);
	EXPECT_EQ(walk.dropped[0].key, "subVendorId");
	EXPECT_EQ(walk.dropped[1].line, 15);
	EXPECT_EQ(walk.dropped[1].broken_at, 0);
	EXPECT_EQ(walk.dropped[1].key, "deviceId");
}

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
			walk_match = walk_match || p.matched;
		}
		EXPECT_EQ(got, c.pairs) << c.what;

		std::vector<HWCONFINFO> hw_list = c.hw;
		g_hw_info = hw_list.empty() ? nullptr : hw_list.data();
		g_hw_info_num = (int)hw_list.size();
		g_file_info = (PTVSETFILEINFO)malloc(
			records.size() * sizeof(TVSETFILEINFO) + 1);
		if (!records.empty())
			memcpy(g_file_info, records.data(),
			       records.size() * sizeof(TVSETFILEINFO));
		g_file_info_num = (int)records.size();
		EXPECT_EQ(match() > 0, walk_match) << c.what;
		free(g_file_info);
		g_file_info = nullptr;
		g_file_info_num = 0;
		g_hw_info = nullptr;
		g_hw_info_num = 0;
	}
}

} // namespace
