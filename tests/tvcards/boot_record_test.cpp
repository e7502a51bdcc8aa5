// SPDX-License-Identifier: GPL-2.0-or-later
// The boot's record: what explain --record says and writes once tvdetect
// has run, and the line status makes of it afterwards.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace boot_record_test
{

using nlohmann::json;

namespace
{

// 2027-01-04 04:17:03 UTC.
const long long boot_record_when = 1799036223;

// An absolute path as the tool sees it on a running system; the tests put it after the temporary
// root, so nothing outside that root is touched.
const char record_in_root[] = TVDETECT_BOOT_RECORD;

// The three card tables and the start script's directory, with no hardware list. Order counts
// twice: boot_record_cases() erases the directory by its index, 3, and dev::saa7133_asus stands
// second in family 2's table, which is why the expected lines say "record 2".
EtcTree record_tables()
{
	return {
		{ in_etc(TVDETECT_FAMILY0_PATH),
		  card_table({ dev::bt878_wintv }) },
		{ in_etc(TVDETECT_FAMILY1_PATH),
		  card_table({ dev::cx23880_wintv }) },
		{ in_etc(TVDETECT_FAMILY2_PATH),
		  card_table({ dev::saa7134_generic, dev::saa7133_asus }) },
		{ in_etc(TVDETECT_START_SCRIPT_DIR), "", EtcEntry::DIR },
	};
}

// Appends the hardware list HWCONF at the end, so the indexes of the entries from record_tables()
// stay as they are.
EtcTree record_system(const std::string &hwconf)
{
	EtcTree t = record_tables();
	t.push_back({ in_etc(TVDETECT_HWCONF), hwconf });
	return t;
}

// Makes the record's directory under ROOT, and the ones above it.
void make_state_dir(const std::string &root)
{
	std::string dir = root;
	const std::string rest = TVDETECT_STATE_DIR;

	// Creates one level at a time, since mkdir makes no parents. The scan starts at 1 to pass over
	// the leading slash and stops at each later slash and at the end: "/a/b" gives ROOT/a, then
	// ROOT/a/b.
	for (size_t at = 1; at <= rest.size(); at++) {
		if (at < rest.size() && rest[at] != '/')
			continue;
		dir = root + rest.substr(0, at);
		// A level that is already there is fine, as the laid-out tree may share parents with this
		// path. A failed ASSERT leaves only this function, so callers must look at
		// HasFatalFailure() before they go on.
		ASSERT_TRUE(mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST)
			<< dir;
	}
}

// The exact text that counts as tvdetect's own for family 2, the blank first line included. A
// script holding another family's command is reported as not written.
const char family2_script[] = "\n" TVDETECT_FAMILY2_COMMAND "\n";

struct BootRecordCase {
	// Also the test's name suffix, so it must be unique and hold only letters, digits and
	// underscores.
	const char *what;
	EtcTree etc;
	// What tvdetect left at the start script before the record, if
	// anything.
	const char *script;
	std::string said; // explain --record's output, ROOT for the root
	std::string last_boot; // status' line about it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace; a
// failure then names the case instead of dumping the struct's bytes.
void PrintTo(const BootRecordCase &c, std::ostream *os)
{
	*os << c.what;
}

// Each case pairs a system and a leftover script with the two sentences expected for it, one from
// explain and one from status. The plain desktop list has 5 entries, so an added card is entry 6
// and a second one entry 7.
std::vector<BootRecordCase> boot_record_cases()
{
	// The second block repeats the identifiers of the first card, so both match record 2 of the
	// same table and the family is chosen once, for two entries.
	const std::string two_cards =
		desktop_hwconf_with(dev::saa7133_asus) +
		hw_block("VIDEO", "saa7134", "second card", "1131", "7133",
			 "1043", "4843");
	EtcTree no_rcd = record_system(desktop_hwconf_with(dev::cx23880_wintv));
	// Index 3 is the start script's directory in record_tables(); an entry put before it there
	// would make this remove something else.
	no_rcd.erase(no_rcd.begin() + 3);
	// Without a hardware list the outcome is a read error, which is told apart from a list in
	// which no record matches.
	EtcTree no_hwconf = record_tables();
	// The time is boot_record_when to the minute, in UTC; the test writes that time into the
	// record and sets TZ to get this text.
	const std::string at = "last boot: at the boot of 2027-01-04 04:17, ";

	return {
		{ "written",
		  record_system(desktop_hwconf_with(dev::saa7133_asus)),
		  family2_script,
		  "TV card family 2 (saa7134): " TVDETECT_START_SCRIPT_NAME
		  " written\n"
		  "entry 6 (1131:7133 1043:4843) matched record 2 of "
		  "ROOT" TVDETECT_FAMILY2_PATH ": ASUS TV-FM 7133\n",
		  at + "tvdetect chose family 2 for entry 6 and "
		       "wrote " TVDETECT_START_SCRIPT_NAME },
		{ "two_cards_one_family", record_system(two_cards),
		  family2_script,
		  "TV card family 2 (saa7134): " TVDETECT_START_SCRIPT_NAME
		  " written\n"
		  "entry 6 (1131:7133 1043:4843) matched record 2 of "
		  "ROOT" TVDETECT_FAMILY2_PATH ": ASUS TV-FM 7133\n"
		  "entry 7 (1131:7133 1043:4843) matched record 2 of "
		  "ROOT" TVDETECT_FAMILY2_PATH ": ASUS TV-FM 7133\n",
		  at + "tvdetect chose family 2 for entries 6 and 7 and "
		       "wrote " TVDETECT_START_SCRIPT_NAME },
		{ "script_not_as_tvdetect_writes",
		  record_system(desktop_hwconf_with(dev::saa7133_asus)),
		  "\n" TVDETECT_FAMILY0_COMMAND "\n",
		  "TV card family 2 (saa7134): " TVDETECT_START_SCRIPT_NAME
		  " not written: it does not hold what tvdetect writes\n"
		  "entry 6 (1131:7133 1043:4843) matched record 2 of "
		  "ROOT" TVDETECT_FAMILY2_PATH ": ASUS TV-FM 7133\n",
		  at + "tvdetect chose family 2 for entry 6 but could not "
		       "write " TVDETECT_START_SCRIPT_NAME
		       " (it does not hold what tvdetect writes)" },
		{ "no_script_dir", no_rcd, nullptr,
		  "TV card family 1 (cx8800): " TVDETECT_START_SCRIPT_NAME
		  " not written: ROOT" TVDETECT_START_SCRIPT_DIR
		  " does not exist\n"
		  "entry 6 (14f1:8800 0070:3401) matched record 1 of "
		  "ROOT" TVDETECT_FAMILY1_PATH
		  ": Hauppauge WinTV 34xxx models\n",
		  at + "tvdetect chose family 1 for entry 6 but could not "
		       "write " TVDETECT_START_SCRIPT_NAME
		       " (ROOT" TVDETECT_START_SCRIPT_DIR " does not exist)" },
		{ "no_card_earlier_script", record_system(desktop_hwconf()),
		  family2_script,
		  "no TV card found; " TVDETECT_START_SCRIPT_NAME
		  " left as it was\n",
		  at + "tvdetect chose no family (no record matches any of "
		       "the 5 entries of ROOT" TVDETECT_HWCONF
		       ") and left " TVDETECT_START_SCRIPT_NAME " as it was" },
		{ "no_card_no_script", record_system(desktop_hwconf()), nullptr,
		  "no TV card found; no " TVDETECT_START_SCRIPT_NAME "\n",
		  at + "tvdetect chose no family (no record matches any of "
		       "the 5 entries of ROOT" TVDETECT_HWCONF
		       ") and wrote no " TVDETECT_START_SCRIPT_NAME },
		{ "hwconf_missing", no_hwconf, nullptr,
		  "ROOT" TVDETECT_HWCONF
		  " not read: No such file or directory; "
		  "no " TVDETECT_START_SCRIPT_NAME "\n",
		  at + "tvdetect could not read ROOT" TVDETECT_HWCONF
		       " (No such file or directory) and wrote "
		       "no " TVDETECT_START_SCRIPT_NAME },
	};
}

class BootRecord : public testing::TestWithParam<BootRecordCase>
{
};

// What the validator finds wrong with status --json's TEXT against the
// documented schema; "" for nothing.
std::string status_schema_errors(const std::string &text, const TempDir &tmp)
{
	const std::string doc = tmp / "status.json";

	write_file(doc, text);
	// The validator prints what it finds on standard output. A failure with nothing printed means
	// it never got to judge, and is turned into a message so that it can't pass for "no errors".
	ToolResult r = run_program({ "/usr/bin/python3", TVCARDS_VALIDATE_JSON,
				     TVCARDS_STATUS_SCHEMA, doc });
	if (r.status != 0 && r.out.empty())
		return "the validator did not run: " + r.err;
	return r.out;
}

// The line before status' verdict, the verdict's own line checked.
std::string line_before_verdict(const std::string &out)
{
	// The newline is part of the search, so only a line that begins with the word counts, and the
	// last such line is taken.
	const size_t verdict = out.rfind("\nverdict: ");
	if (verdict == std::string::npos)
		return "(no verdict line)";
	// Looks for the newline that ends the line before the wanted one. In "a\nb\nverdict: x" the
	// verdict's newline is at 3 and this one at 1, so the result is the 1 character from 2, "b".
	// With no earlier newline the line starts at 0.
	const size_t start = out.rfind('\n', verdict - 1);
	return out.substr(start == std::string::npos ? 0 : start + 1,
			  verdict -
				  (start == std::string::npos ? 0 : start + 1));
}

// Runs explain --record on a laid-out root, checks the record it wrote, then gives that same
// record a fixed time and has status read it back as text and as JSON. The record is the tool's
// own apart from the time, so the test covers both writer and reader.
TEST_P(BootRecord, SaidRecordedAndShownByStatus)
{
	const BootRecordCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	const std::string record = root + record_in_root;
	lay_out(c.etc, root);
	if (c.script != nullptr)
		write_file(root + TVDETECT_START_SCRIPT, c.script);
	make_state_dir(root);
	if (HasFatalFailure())
		return;

	ToolResult r =
		run_tool({ "explain", "--root", root, "--record", record });
	// Success is expected in every case, also where no card is found, the script is missing or the
	// hardware list can't be read: the record was made, and that is what the status tells.
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(replace_all(r.out, root, "ROOT"), c.said);

	// The record itself: the time it was made, and the facts the lines
	// come from.
	json j = json::parse(read_file(record), nullptr, false);
	// Parsing is told not to throw, so a broken record gives a discarded value, which is no object
	// and fails here with the file's text shown.
	ASSERT_TRUE(j.is_object()) << read_file(record);
	ASSERT_TRUE(j["time"].is_number_integer());
	const long long made = j["time"].get<long long>();
	// The tool stamps the real time, so only closeness can be checked: up to 60 seconds either way
	// leaves room for a slow run.
	EXPECT_LE(std::llabs(made - (long long)time(nullptr)), 60);
	EXPECT_EQ(j["script"], root + TVDETECT_START_SCRIPT);

	// From here on the time is known, so status' sentence can be compared word for word.
	j["time"] = boot_record_when;
	write_file(record, j.dump());
	// Status shows local time and the child process inherits this variable; in another zone the
	// hour, or even the day, would differ from the expected line.
	setenv("TZ", "UTC", 1);
	ToolResult s = run_tool({ "status", "--root", root });
	ToolResult sj = run_tool({ "status", "--root", root, "--json" });
	unsetenv("TZ");
	EXPECT_EQ(replace_all(line_before_verdict(s.out), root, "ROOT"),
		  c.last_boot)
		<< s.out;

	// The JSON says the same, as its schema has it.
	EXPECT_EQ(status_schema_errors(sj.out, tmp), "");
	json last = json::parse(sj.out, nullptr, false)["last_boot"];
	ASSERT_TRUE(last.is_object()) << sj.out;
	// The JSON text lacks the "last boot: " label that the printed line carries, so it is put back
	// before comparing.
	EXPECT_EQ("last boot: " + replace_all(last["text"].get<std::string>(),
					      root, "ROOT"),
		  c.last_boot);
	EXPECT_EQ(last["family"], j["family"]);
	EXPECT_EQ(last["script_outcome"], j["script_outcome"]);
	EXPECT_EQ(last["time"], boot_record_when);
	// Starts as an empty array, not null, so that a record without matches compares equal to [].
	// With two cards it becomes [6, 7].
	json entries = json::array();
	for (const json &m : j["matches"])
		entries.push_back(m["entry"]);
	EXPECT_EQ(last["entries"], entries);
	// A readable record has a text and a null error; LastBoot checks the reverse for one that
	// can't be used.
	EXPECT_TRUE(last["error"].is_null());
}

INSTANTIATE_TEST_SUITE_P(Cases, BootRecord,
			 testing::ValuesIn(boot_record_cases()),
			 [](const testing::TestParamInfo<BootRecordCase> &i) {
				 return std::string(i.param.what);
			 });

// A record that is not one, or not there, as status meets it.
struct LastBootCase {
	const char *what;
	const char *record; // nullptr: none
	// For "none" this is the line about the bus, which shows that status adds no line at all for
	// an absent record.
	std::string line; // the line before the verdict
};

class LastBoot : public testing::TestWithParam<LastBootCase>
{
};

// The state directory is made only when there is a record to put in it. No time zone is set,
// because none of these cases gets as far as showing a time.
TEST_P(LastBoot, StatusSaysWhatTheRecordIs)
{
	const LastBootCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out(record_system(desktop_hwconf()), root);
	if (c.record != nullptr) {
		make_state_dir(root);
		if (HasFatalFailure())
			return;
		write_file(root + record_in_root, c.record);
	}
	ToolResult s = run_tool({ "status", "--root", root });
	EXPECT_EQ(replace_all(line_before_verdict(s.out), root, "ROOT"), c.line)
		<< s.out;
	ToolResult sj = run_tool({ "status", "--root", root, "--json" });
	EXPECT_EQ(status_schema_errors(sj.out, tmp), "");
	json last = json::parse(sj.out, nullptr, false)["last_boot"];
	// An absent record makes last_boot null, while one that is there but unusable makes it an
	// object with an error.
	if (c.record == nullptr) {
		EXPECT_TRUE(last.is_null()) << sj.out;
		return;
	}
	ASSERT_TRUE(last.is_object()) << sj.out;
	EXPECT_EQ("last boot: " + replace_all(last["error"].get<std::string>(),
					      root, "ROOT"),
		  c.line);
	EXPECT_TRUE(last["text"].is_null());
}

// The bad records fail at different depths: JSON cut off midway, text that is no JSON, a match
// lacking its "entry", and an outcome that isn't a known word. The last two parse well, so they
// show that the fields are checked too, and all four must give the same message.
INSTANTIATE_TEST_SUITE_P(
	Cases, LastBoot,
	testing::Values(
		// No boot has made one: status says nothing of it.
		LastBootCase{ "none", nullptr,
			      "bus: cannot be read: ROOT/sys/bus/pci/devices: "
			      "No such file or directory" },
		LastBootCase{ "cut_short", "{\"time\": 1799036223, \"hwco",
			      "last boot: ROOT" TVDETECT_BOOT_RECORD
			      ": not a boot record" },
		LastBootCase{ "another_file", "time=1799036223\n",
			      "last boot: ROOT" TVDETECT_BOOT_RECORD
			      ": not a boot record" },
		LastBootCase{ "match_without_its_entry",
			      "{\"time\": 1, \"hwconf_read\": true, "
			      "\"entries\": 1, \"family\": 2, "
			      "\"matches\": [{\"record\": 1}], "
			      "\"script\": \"x\", "
			      "\"script_outcome\": \"written\"}",
			      "last boot: ROOT" TVDETECT_BOOT_RECORD
			      ": not a boot record" },
		LastBootCase{ "unknown_outcome",
			      "{\"time\": 1, \"hwconf_read\": true, "
			      "\"entries\": 1, \"family\": null, "
			      "\"matches\": [], \"script\": \"x\", "
			      "\"script_outcome\": \"maybe\"}",
			      "last boot: ROOT" TVDETECT_BOOT_RECORD
			      ": not a boot record" }),
	[](const testing::TestParamInfo<LastBootCase> &i) {
		return std::string(i.param.what);
	});

} // namespace

} // namespace boot_record_test
