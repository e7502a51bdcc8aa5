// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards check: what tvdetect would meet in a table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "facts.h"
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

// One raw table and what check_table says of it. The findings are compared as a whole vector, so
// their order and exact wording count, and an empty vector means that nothing may be reported.
struct CheckCase {
	const char *what;
	std::string bytes;
	std::vector<std::string> findings;
};

// Each lacks one half of its chip identifier and gives the other, so the zero alone must bring the
// finding.
const Card no_vendor = { 0, 0x036e, 0, 0, "no vendor" };
const Card no_device = { 0x109e, 0, 0, 0, "no device" };

std::vector<CheckCase> check_cases()
{
	// The second argument of card_table sets the count in the header apart from the records: three
	// records with a count of 1 leave 3 - 1 = 2 never read. Records are numbered from 1, and the
	// name takes no part in a comparison: "again" duplicates record 1 by its four identifiers.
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
		// Even a table without records or with trailing bytes must split, since these are findings
		// and not read errors. A failure here ends the test, and the cases after it do not run.
		ASSERT_TRUE(split_table(c.bytes, table)) << c.what;
		EXPECT_EQ(check_table(table), c.findings) << c.what;
	}
}

// A clean table, one whose second record never matches (its header
// announcing BAD_COUNT records), a file too short for a header, and a path
// where there is nothing.
struct CheckFiles {
	TempDir tmp;
	std::string good = tmp.path() + "/good", bad = tmp.path() + "/bad",
		    stub = tmp.path() + "/stub",
		    missing = tmp.path() + "/missing";

	explicit CheckFiles(int32_t bad_count)
	{
		write_file(good, card_table({ dev::bt878_wintv }));
		write_file(bad, card_table({ dev::bt878_wintv, no_device },
					   bad_count));
		write_file(stub, std::string(10, '\0'));
	}
};

// A finding is an answer, with a status of its own; a file that cannot be
// read is an error, which leaves the answer open and wins over findings, as
// grep's 2 does over its 1.
TEST(Check, ReportsEachTableAndTellsFindingsFromErrors)
{
	const CheckFiles files(2);
	const std::string &good = files.good, &bad = files.bad,
			  &stub = files.stub, &missing = files.missing;
	const std::string good_line = good + ": ok, 1 record\n";
	const std::string bad_line = bad +
				     ": record 2 (109e:0000 *): never matches, "
				     "its device is 0\n";
	const std::string stub_line =
		stub + ": 10 bytes, shorter than the 68-byte header\n";
	const std::string missing_error =
		"tvcards: " + missing + ": No such file or directory\n";
	const struct {
		std::vector<std::string> files;
		int status;
		std::string out, err;
	} cases[] = {
		{ { good }, TVCARDS_EXIT_SUCCESS, good_line, "" },
		{ { good, bad },
		  TVCARDS_EXIT_NEGATIVE,
		  good_line + bad_line,
		  "" },
		// Too short for a header: read, and not a card table.
		{ { stub }, TVCARDS_EXIT_NEGATIVE, stub_line, "" },
		{ { good, missing },
		  TVCARDS_EXIT_FAILURE,
		  good_line,
		  missing_error },
		{ { good, bad, missing, stub },
		  TVCARDS_EXIT_FAILURE,
		  good_line + bad_line + stub_line,
		  missing_error },
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = { "check" };
		args.insert(args.end(), c.files.begin(), c.files.end());
		ToolResult r = run_tool(args);
		EXPECT_EQ(r.status, c.status) << c.out;
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
}

// --json gives the same answer in the documented form: every file, its
// findings as the text gives them, and the status it exits with.
TEST(Check, JsonHoldsTheFindingsAsTheSchemaSays)
{
	const CheckFiles files(3);
	const std::string &good = files.good, &bad = files.bad,
			  &stub = files.stub, &missing = files.missing;

	for (const std::vector<std::string> &files :
	     { std::vector<std::string>{ good, bad, stub },
	       std::vector<std::string>{ good, missing, bad } }) {
		std::vector<std::string> args = { "check" };
		args.insert(args.end(), files.begin(), files.end());
		ToolResult text = run_tool(args);
		args.insert(args.begin() + 1, "--json");
		ToolResult r = run_tool(args);
		EXPECT_EQ(r.status, text.status);
		EXPECT_EQ(r.err, text.err);
		EXPECT_EQ(schema_errors_of("check.schema.json", r.out), "")
			<< r.out;
		nlohmann::json j = nlohmann::json::parse(r.out);
		EXPECT_EQ(j["exit_status"], r.status);
		ASSERT_EQ(j["tables"].size(), files.size());
		std::string said;
		for (size_t i = 0; i < files.size(); i++) {
			const nlohmann::json &t = j["tables"][i];
			EXPECT_EQ(t["path"], files[i]);
			if (!t["read"].get<bool>())
				continue;
			for (const std::string f : t["findings"])
				said += files[i] + ": " + f + "\n";
			if (t["findings"].empty())
				said += files[i] + ": ok, " +
					std::to_string(
						t["records"].get<int>()) +
					" record\n";
		}
		EXPECT_EQ(said, text.out);
	}
	nlohmann::json j = nlohmann::json::parse(
		run_tool({ "check", "-j", bad, missing }).out);
	EXPECT_EQ(j["tables"][0]["header_count"], 3);
	EXPECT_EQ(j["tables"][0]["records"], 2);
	EXPECT_EQ(j["tables"][1]["why"], "No such file or directory");
	EXPECT_TRUE(j["tables"][1]["findings"].is_null());
}

} // namespace

} // namespace check_test
