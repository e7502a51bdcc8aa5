// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards check: what tvdetect would meet in a table.
#include <gtest/gtest.h>

#include "fake_etc.h"
#include "fixture.h"
#include "model/check.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace check_test
{

using namespace tvcards;

namespace
{

struct CheckCase {
	const char *what;
	std::string bytes;
	std::vector<std::string> findings;
};

const Card no_vendor = { 0, 0x036e, 0, 0, "no vendor" };
const Card no_device = { 0x109e, 0, 0, 0, "no device" };

std::vector<CheckCase> check_cases()
{
	return {
		{ "clean",
		  card_table({ dev::bt878_wintv, dev::cx23880_wintv }),
		  {} },
		{ "count_above_records",
		  card_table({ dev::bt878_wintv }, 3),
		  { "header announces 3 records but the file holds 1" } },
		{ "count_below_records",
		  card_table({ dev::bt878_wintv, dev::cx23880_wintv,
			       dev::saa7133_asus },
			     1),
		  { "the file holds 3 records but the header announces only "
		    "1: 2 records are never read" } },
		{ "count_zero",
		  card_table({ dev::bt878_wintv }, 0),
		  { "header announces 0 records: tvdetect reads none of the "
		    "1 record" } },
		{ "header_only",
		  card_table({}, 2),
		  { "header announces 2 records but the file holds 0",
		    "no complete record: tvdetect refuses the table" } },
		{ "trailing",
		  card_table({ dev::bt878_wintv }) + "xyz",
		  { "3 trailing bytes after the last complete record" } },
		{ "never_matching",
		  card_table({ no_vendor, dev::bt878_wintv, no_device }),
		  { "record 1 (0000:036e *): never matches, its vendor is 0",
		    "record 3 (109e:0000 *): never matches, its device is "
		    "0" } },
		{ "duplicates",
		  card_table({ dev::bt878_wintv,
			       dev::saa7133_asus,
			       { 0x109e, 0x036e, 0x0070, 0x13eb, "again" } }),
		  { "record 3 (109e:036e 0070:13eb): duplicates record 1" } },
		// One sub-identifier of the pair compares nothing, as * does.
		{ "half_given_sub_identifiers",
		  card_table({ { 0x109e, 0x036e, 0x0070, 0, "maker's" },
			       { 0x109e, 0x0350, 0, 0x13eb, "board's" },
			       dev::bt878_wintv }),
		  { "record 1 (109e:036e 0070:*): half a sub-identifier pair, "
		    "which compares nothing: it matches every board of its "
		    "chip, as * does",
		    "record 2 (109e:0350 *:13eb): half a sub-identifier pair, "
		    "which compares nothing: it matches every board of its "
		    "chip, as * does" } },
		// Records beyond the count are not what tvdetect meets.
		{ "duplicate_beyond_count",
		  card_table({ dev::bt878_wintv, dev::bt878_wintv }, 1),
		  { "the file holds 2 records but the header announces only "
		    "1: 1 record is never read" } },
	};
}

TEST(Check, Findings)
{
	for (const CheckCase &c : check_cases()) {
		CardTable table;
		ASSERT_TRUE(split_table(c.bytes, table)) << c.what;
		EXPECT_EQ(check_table(table), c.findings) << c.what;
	}
}

TEST(Check, ReportsEachTableAndExitsOneOnFindings)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string good = dir + "/good", bad = dir + "/bad",
		    stub = dir + "/stub";
	write_file(good, card_table({ dev::bt878_wintv }));
	write_file(bad, card_table({ dev::bt878_wintv, no_device }));
	write_file(stub, std::string(10, '\0'));

	ToolResult r = run_tool({ "check", good });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, good + ": ok, 1 record\n");

	r = run_tool({ "check", good, bad, dir + "/missing", stub });
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, good + ": ok, 1 record\n" + bad +
				 ": record 2 (109e:0000 *): never matches, its "
				 "device is 0\n");
	EXPECT_EQ(r.err, "tvcards: " + dir +
				 "/missing: No such file or directory\n"
				 "tvcards: " +
				 stub +
				 ": 10 bytes, shorter than the 68-byte "
				 "header\n");
}

} // namespace

} // namespace check_test
