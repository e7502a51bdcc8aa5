// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards explain on each outcome of a detection run, as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include <dirent.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "model/explain.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace explain_test
{

using namespace tvcards;

using nlohmann::json;

namespace
{

// Indexed by family number, the same index that ExplainCase::picked and the first three elements
// of tables() use. The expected texts spell the same paths through the TVDETECT_FAMILY*_PATH
// macros, with ROOT in front.
const char *const table_paths[3] = { in_etc(TVDETECT_FAMILY0_PATH),
				     in_etc(TVDETECT_FAMILY1_PATH),
				     in_etc(TVDETECT_FAMILY2_PATH) };

// The tree that most cases start from: one good table per family and the start script's directory,
// but no hardware list, so that a case can add its own or go without. The records cover both
// comparisons: the WinTV, 0070:13eb, is compared on four identifiers, while the generic SAA7134,
// 1131:*, is compared on two because its sub-device is 0.
EtcTree tables()
{
	// The order matters: explain_cases() edits elements 0 to 2 as the tables of families 0 to 2
	// and erases element 3 as the script directory. An element inserted before these would make
	// those cases change the wrong file.
	return {
		{ table_paths[0],
		  card_table({ { 0x109e, 0x0350, 0, 0, "Bt848" },
			       dev::bt878_wintv }) },
		{ table_paths[1], card_table({ dev::cx23880_wintv }) },
		{ table_paths[2],
		  card_table({ dev::saa7133_asus, dev::saa7134_generic }) },
		{ in_etc(TVDETECT_START_SCRIPT_DIR), "", EtcEntry::DIR },
	};
}

// Takes the tree by value, so the caller's tree stays as it was. The list is appended last, which
// leaves the indexes of the tables() elements valid for later edits.
EtcTree with_hwconf(EtcTree tree, const std::string &conf)
{
	tree.push_back({ in_etc(TVDETECT_HWCONF), conf });
	return tree;
}

// One laid-out /etc with the answer expected for it. The text test and the JSON test both run on
// every case, so a case has to hold for both forms of the output.
struct ExplainCase {
	const char *what;
	EtcTree etc;
	// The family number tvdetect would pick, or -1 for none. It also decides the exit status
	// expected of explain and, in the JSON test, which families count as tried.
	int picked;
	// Being empty also stands for a hardware list that could not be read: the JSON test derives
	// hwconf.read and tvdetect's own exit status from it.
	std::vector<std::string> states; // per family; empty: none tried
	std::vector<std::string> lines; // expected among the text's lines
	// Among --verbose's lines alone: every record compared, where the
	// default text shows the one that decides or the closest.
	std::vector<std::string> verbose_only = {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, instead of a dump of the structure's bytes.
void PrintTo(const ExplainCase &c, std::ostream *os)
{
	*os << c.what;
}

// Each desktop block is 15 lines; an added card is the sixth entry.
std::vector<ExplainCase> explain_cases()
{
	// The list holds a card that the intact family 2 table matches, so picking no family here
	// shows that a refused table takes no part in the match.
	EtcTree refused = with_hwconf(
		tables(), desktop_hwconf_with(dev::saa7134_generic));
	// Zero bytes, so the table ends before its 68-byte header does.
	refused[0].content = "";
	// The second argument is the count written in the header: a record is present, but the header
	// announces 0.
	refused[1].content = card_table({ dev::cx23880_wintv }, 0);
	// The opposite of the table above: the header announces 3 records and none follows.
	refused[2].content = card_table({}, 3);
	EtcTree dir_table =
		with_hwconf(tables(), desktop_hwconf_with(dev::bt878_wintv));
	// The card's record stood in this table alone, so no family is picked, yet the other two
	// tables are still read.
	dir_table[0] = { table_paths[0], "", EtcEntry::DIR };
	EtcTree none_tables = { { in_etc(TVDETECT_HWCONF),
				  desktop_hwconf_with(dev::bt878_wintv) },
				{ in_etc(TVDETECT_START_SCRIPT_DIR), "",
				  EtcEntry::DIR } };
	EtcTree no_rcd =
		with_hwconf(tables(), desktop_hwconf_with(dev::bt878_wintv));
	// Element 3 is the start script's directory. The hardware list was appended after it and
	// stays, so a family is still picked and just the writing fails.
	no_rcd.erase(no_rcd.begin() + 3);
	EtcTree old_script =
		with_hwconf(tables(), desktop_hwconf_with(dev::cx23880_wintv));
	// The size in the expected line comes from this text: 10 bytes of "#!/bin/sh" with its
	// newline, 13 of "modprobe bttv" and 1 newline make 24.
	old_script.push_back({ in_etc(TVDETECT_START_SCRIPT),
			       "#!/bin/sh\n" TVDETECT_FAMILY0_COMMAND "\n" });
	EtcTree link_script =
		with_hwconf(tables(), desktop_hwconf_with(dev::cx23880_wintv));
	// The link's target is a real file holding another family's command, so the case can tell
	// replacing the link from writing through it.
	link_script.push_back({ in_etc(TVDETECT_START_SCRIPT_DIR "/kept.sh"),
				TVDETECT_FAMILY0_COMMAND "\n" });
	link_script.push_back({ in_etc(TVDETECT_START_SCRIPT), "kept.sh",
				EtcEntry::SYMLINK });
	EtcTree dir_script =
		with_hwconf(tables(), desktop_hwconf_with(dev::cx23880_wintv));
	// A directory stands where the script would go. A family is still picked, but the script
	// cannot be created, for another reason than in no_script_dir.
	dir_script.push_back(
		{ in_etc(TVDETECT_START_SCRIPT), "", EtcEntry::DIR });
	// Nothing is added, so the tables are good but no hardware list exists, and no family is
	// tried.
	EtcTree no_hwconf = tables();
	// One maker's boards of a chip, none of them the entry's: the
	// nearest sub-devices of its maker come first, another maker's last.
	EtcTree near_boards = with_hwconf(
		tables(),
		desktop_hwconf_with({ 0x1131, 0x7133, 0x1043, 0x4850, "x" }));
	// Distances from the entry's sub-device 4850 are 7 for 4857, 0xb for 4845, 0xd for 4843 and
	// 0x50 for 4800, hence records 4, 5 and 3 in that order. The default text counts the remaining
	// two, 4800 and the other maker's board. The last record has another device and is not in that
	// count.
	near_boards[2].content = card_table({
		{ 0x1131, 0x7133, 0x0070, 0x6701, "Hauppauge" },
		{ 0x1131, 0x7133, 0x1043, 0x4800, "far" },
		{ 0x1131, 0x7133, 0x1043, 0x4843, "nearer" },
		{ 0x1131, 0x7133, 0x1043, 0x4857, "nearest" },
		{ 0x1131, 0x7133, 0x1043, 0x4845, "near" },
		dev::saa7134_generic,
	});
	EtcTree broken_group = with_hwconf(
		tables(), desktop_hwconf() +
				  "-\nvendorId: 109e\ndeviceId: 036e\n"
				  "class: VIDEO\nsubVendorId: 0070\n"
				  "subDeviceId: 13eb\n");

	// Expected lines are compared with whole output lines, so indentation and punctuation count.
	// ROOT stands for the temporary directory, whose name differs between runs.
	return {
		{ "family_0",
		  with_hwconf(tables(), desktop_hwconf_with(dev::bt878_wintv)),
		  0,
		  { "read", "read", "read" },
		  { "  entry 6 (line 82): 109e:036e 0070:13eb",
		    "  record 2 \"Hauppauge WinTV\" 109e:036e 0070:13eb "
		    "matches entry 6 (line 82): all four identifiers equal",
		    "  tvdetect does not get here: family 0 matched first",
		    "  \"\\n" TVDETECT_FAMILY0_COMMAND "\\n\"" },
		  // A family tvdetect does not reach is not shown matched.
		  { "  => no match" } },
		{ "family_1",
		  with_hwconf(tables(),
			      desktop_hwconf_with(dev::cx23880_wintv)),
		  1,
		  { "read", "read", "read" },
		  { "  no record has the vendor and device of an entry",
		    "tvdetect picks family 1 (cx8800) and writes "
		    "ROOT" TVDETECT_START_SCRIPT_DIR
		    "/" TVDETECT_START_SCRIPT_NAME " (new file):" } },
		{ "family_2_four_ids_reject_first",
		  with_hwconf(tables(),
			      desktop_hwconf_with(
				      { 0x1131, 0x7133, 0x1043, 0x4844, "x" })),
		  -1,
		  { "read", "read", "read" },
		  { "  record 1 \"ASUS TV-FM 7133\" 1131:7133 1043:4843 does "
		    "not match entry 6 (line 82): four identifiers compared, "
		    "the entry's sub-identifiers are 1043:4844" } },
		{ "family_2_two_ids",
		  with_hwconf(tables(),
			      desktop_hwconf_with(dev::saa7134_generic)),
		  2,
		  { "read", "read", "read" },
		  { "  record 2 \"Philips SAA7134 reference design\" 1131:7134 "
		    "1131:* matches entry 6 (line 82): vendor and device "
		    "equal, "
		    "two identifiers compared (a sub-identifier is 0)",
		    "  \"\\n" TVDETECT_FAMILY2_COMMAND "\\n\"" } },
		{ "closest_records",
		  near_boards,
		  -1,
		  { "read", "read", "read" },
		  { "  record 4 \"nearest\" 1131:7133 1043:4857 does not match "
		    "entry 6 (line 82): four identifiers compared, the "
		    "entry's sub-identifiers are 1043:4850",
		    "  record 5 \"near\" 1131:7133 1043:4845 does not match "
		    "entry 6 (line 82): four identifiers compared, the "
		    "entry's sub-identifiers are 1043:4850",
		    "  record 3 \"nearer\" 1131:7133 1043:4843 does not match "
		    "entry 6 (line 82): four identifiers compared, the "
		    "entry's sub-identifiers are 1043:4850",
		    "  2 more records of the vendor and device of entry 6 "
		    "(line 82) do not match either (--verbose shows every "
		    "record)" },
		  { "  record 1 \"Hauppauge\" 1131:7133 0070:6701 does not "
		    "match entry 6 (line 82): four identifiers compared, the "
		    "entry's sub-identifiers are 1043:4850",
		    "  record 2 \"far\" 1131:7133 1043:4800 does not match "
		    "entry 6 (line 82): four identifiers compared, the "
		    "entry's sub-identifiers are 1043:4850" } },
		{ "none",
		  with_hwconf(tables(), desktop_hwconf()),
		  -1,
		  { "read", "read", "read" },
		  { "tvdetect picks no family, leaves the start script alone "
		    "and exits with status 1" } },
		{ "tables_missing",
		  none_tables,
		  -1,
		  { "missing", "missing", "missing" },
		  { "family 0, bttv: ROOT" TVDETECT_FAMILY0_PATH
		    ": missing (No such file or directory)" } },
		{ "tables_refused",
		  refused,
		  -1,
		  { "refused", "refused", "refused" },
		  { "family 0, bttv: ROOT" TVDETECT_FAMILY0_PATH ": refused "
		    "(shorter than the 68-byte header (0 bytes))",
		    "family 1, cx8800: ROOT" TVDETECT_FAMILY1_PATH ": refused "
		    "(header announces 0 records)",
		    "family 2, saa7134: ROOT" TVDETECT_FAMILY2_PATH ": refused "
		    "(holds no complete record)" } },
		{ "table_is_directory",
		  dir_table,
		  -1,
		  { "refused", "read", "read" },
		  { "family 0, bttv: ROOT" TVDETECT_FAMILY0_PATH
		    ": refused (Is a directory)" } },
		{ "hwconf_missing",
		  no_hwconf,
		  -1,
		  {},
		  { "hardware list: ROOT" TVDETECT_HWCONF ": cannot be read "
		    "(No such file or directory)" } },
		{ "hwconf_empty",
		  with_hwconf(tables(), ""),
		  -1,
		  {},
		  { "hardware list: ROOT" TVDETECT_HWCONF ": cannot be read "
		    "(empty)",
		    "tvdetect prints its failure text, reads no card table, "
		    "leaves the start script alone and exits with status 0" } },
		{ "group_dropped",
		  broken_group,
		  -1,
		  { "read", "read", "read" },
		  { "hardware list: ROOT" TVDETECT_HWCONF ": 5 entries",
		    "  dropped: group of line 77, line 79 is not its "
		    "subVendorId line" } },
		{ "no_script_dir",
		  no_rcd,
		  0,
		  { "read", "read", "read" },
		  { "tvdetect picks family 0 (bttv) but cannot create "
		    "ROOT" TVDETECT_START_SCRIPT
		    " (ROOT" TVDETECT_START_SCRIPT_DIR " does not exist) "
		    "and prints \"cann't create " TVDETECT_START_SCRIPT_NAME
		    " file\"; the text would "
		    "have been:" } },
		{ "old_script_replaced",
		  old_script,
		  1,
		  { "read", "read", "read" },
		  { "tvdetect picks family 1 (cx8800) and writes "
		    "ROOT" TVDETECT_START_SCRIPT_DIR
		    "/" TVDETECT_START_SCRIPT_NAME
		    " (replaces the 24-byte script there):" } },
		{ "link_script_replaced",
		  link_script,
		  1,
		  { "read", "read", "read" },
		  { "tvdetect picks family 1 (cx8800) and writes "
		    "ROOT" TVDETECT_START_SCRIPT_DIR
		    "/" TVDETECT_START_SCRIPT_NAME
		    " (replaces the symbolic link there to kept.sh, not "
		    "what it points to):" } },
		{ "script_is_a_directory",
		  dir_script,
		  1,
		  { "read", "read", "read" },
		  { "tvdetect picks family 1 (cx8800) but cannot create "
		    "ROOT" TVDETECT_START_SCRIPT " (ROOT" TVDETECT_START_SCRIPT
		    " is a directory) "
		    "and prints \"cann't create " TVDETECT_START_SCRIPT_NAME
		    " file\"; the text would "
		    "have been:" } },
	};
}

// Splits at newlines and drops them. Text after the last newline is not returned: "a\nb" gives
// just "a", and empty text gives no lines.
std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> lines;
	size_t start = 0, end;
	while ((end = text.find('\n', start)) != std::string::npos) {
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// Every file under DIR with its bytes, to see that nothing was written.
void snapshot(const std::string &dir, std::map<std::string, std::string> &out)
{
	DIR *d = opendir(dir.c_str());
	// A directory that cannot be opened adds nothing below itself. When it was reached by
	// recursion, its own "<dir>" entry is already in the map.
	if (d == nullptr)
		return;
	while (struct dirent *e = readdir(d)) {
		std::string name = e->d_name;
		// Following "." or ".." would recurse into the same directory again or climb out of the
		// tree.
		if (name == "." || name == "..")
			continue;
		std::string path = dir;
		path += "/";
		path += name;
		struct stat st;
		// lstat() does not follow links, so a symbolic link to a directory is not walked into, and
		// a link cannot lead the walk round in a circle.
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			// A fixed marker that lets an added or removed empty directory show up in the
			// comparison too.
			out[path] = "<dir>";
			snapshot(path, out);
		} else {
			out[path] = read_file(path);
		}
	}
	closedir(d);
}

// Holds no state of its own: it ties the two TEST_P bodies below to ExplainCase, and each body
// lays out its own temporary root.
class Explain : public testing::TestWithParam<ExplainCase>
{
};

// Runs explain twice on one tree, plain and with --verbose, and compares snapshots taken before
// and after both runs.
TEST_P(Explain, TextSaysWhatAndWhy)
{
	const ExplainCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	// Two maps, because snapshot() adds to the map it is given and does not clear it: a file that
	// vanished would go unnoticed in a reused one.
	std::map<std::string, std::string> before, after;
	lay_out(c.etc, root);
	snapshot(root, before);

	// --numeric keeps device names out, so the expected lines do not depend on the machine's PCI
	// ID database.
	ToolResult r = run_tool({ "explain", "--root", root, "--numeric" });
	// No family picked is an answer, with a status apart from an error's.
	EXPECT_EQ(r.status,
		  c.picked >= 0 ? TVCARDS_EXIT_SUCCESS : TVCARDS_EXIT_NEGATIVE)
		<< r.err;
	EXPECT_EQ(r.err, "");
	ToolResult v = run_tool(
		{ "explain", "--root", root, "--numeric", "--verbose" });
	EXPECT_EQ(v.status, r.status);
	std::vector<std::string> lines =
		lines_of(replace_all(r.out, root, "ROOT"));
	std::vector<std::string> all =
		lines_of(replace_all(v.out, root, "ROOT"));
	for (const std::string &want : c.lines)
		EXPECT_NE(std::find(lines.begin(), lines.end(), want),
			  lines.end())
			<< "missing line: " << want << "\n"
			<< replace_all(r.out, root, "ROOT");
	for (const std::string &want : c.verbose_only) {
		EXPECT_EQ(std::find(lines.begin(), lines.end(), want),
			  lines.end())
			<< "shown without --verbose: " << want;
		EXPECT_NE(std::find(all.begin(), all.end(), want), all.end())
			<< "missing with --verbose: " << want << "\n"
			<< replace_all(v.out, root, "ROOT");
	}
	// What the default shows of the records, --verbose shows too.
	for (const std::string &line : lines) {
		// rfind() at position 0 tests for a prefix. Lines such as "  2 more records of ..." do not
		// start with it and are rightly left out, since --verbose lists those records instead of
		// counting them.
		if (line.rfind("  record ", 0) == 0) {
			EXPECT_NE(std::find(all.begin(), all.end(), line),
				  all.end())
				<< line;
		}
	}
	snapshot(root, after);
	EXPECT_EQ(before, after) << "explain wrote under its root";
}

// Checks the JSON against the same case fields as the text test, then checks that its parts agree
// with one another.
TEST_P(Explain, JsonSaysTheSame)
{
	const ExplainCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out(c.etc, root);

	ToolResult r = run_tool({ "explain", "--root", root, "--json" });
	// Throws when the output is not valid JSON, which fails the test before any field is looked
	// at.
	json j = json::parse(r.out);
	// The command's own status beside tvdetect's, as it exits.
	EXPECT_EQ(j["exit_status"], r.status);
	EXPECT_EQ(r.status,
		  c.picked >= 0 ? TVCARDS_EXIT_SUCCESS : TVCARDS_EXIT_NEGATIVE);
	EXPECT_EQ(j["root"], root);
	EXPECT_EQ(j["hwconf"]["read"], !c.states.empty());
	if (c.picked >= 0) {
		EXPECT_EQ(j["family"], c.picked);
		static const char *const commands[3] = { "bttv", "cx8800",
							 "saa7134" };
		// The script text starts with an empty line: for family 1 it is "\nmodprobe cx8800\n".
		EXPECT_EQ(j["script"]["text"], std::string("\nmodprobe ") +
						       commands[c.picked] +
						       "\n");
	} else {
		EXPECT_TRUE(j["family"].is_null());
		EXPECT_TRUE(j["script"].is_null());
	}
	// tvdetect's status does not tell whether a card was found: it is 0 when the hardware list
	// could not be read and 1 otherwise, even with a family picked.
	EXPECT_EQ(j["tvdetect_exit_status"], c.states.empty() ? 0 : 1);
	// --verbose changes the text alone.
	EXPECT_EQ(run_tool({ "explain", "--root", root, "--json", "-v" }).out,
		  r.out);
	std::vector<std::string> states;
	for (const json &f : j["families"])
		states.push_back(f["state"]);
	// Compares count and order as well, so an unread hardware list must give no families at all.
	EXPECT_EQ(states, c.states);
	for (const json &f : j["families"]) {
		// A family counts as matched exactly when one of its pairs does. A family without pairs
		// must therefore say false.
		bool walk = false;
		for (const json &p : f["pairs"])
			walk = walk || p["matched"].get<bool>();
		EXPECT_EQ(f["matched"], walk) << f.dump();
		// tvdetect stops at the first family that matches: with family 1 picked, families 0 and 1
		// are tried and 2 is not. With none picked, all were tried.
		EXPECT_EQ(f["tried"], c.picked < 0 || f["index"] <= c.picked);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, Explain, testing::ValuesIn(explain_cases()),
			 [](const testing::TestParamInfo<ExplainCase> &info) {
				 // The case's name becomes part of the test's name, so it must be unique and hold
				 // just letters, digits and underscores.
				 return std::string(info.param.what);
			 });

TEST(ExplainJson, EntriesRecordsAndPairs)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out(with_hwconf(tables(), desktop_hwconf_with(dev::bt878_wintv)),
		root);

	json j = json::parse(run_tool({ "explain", "-r", root, "-j" }).out);
	// The array counts from 0 while the "entry" field counts from 1, as the text does. The records
	// below follow the same rule: records[1] is record 2.
	const json &entry = j["hwconf"]["entries"][5];
	EXPECT_EQ(entry["entry"], 6);
	EXPECT_EQ(entry["line"], 82);
	EXPECT_EQ(entry["vendor"], 0x109e);
	EXPECT_EQ(entry["ids"], "109e:036e 0070:13eb");
	const json &bt = j["families"][0];
	EXPECT_EQ(bt["header_count"], 2);
	EXPECT_EQ(bt["records"][1]["cardname"], "Hauppauge WinTV");
	// The table has two records, but record 1 is 109e:0350 and shares no device with an entry, so
	// it forms no pair. This is an ASSERT because the next check indexes the array.
	ASSERT_EQ(bt["pairs"].size(), 1u);
	// Compares the whole object, so a field added to a pair fails here until it is listed.
	EXPECT_EQ(bt["pairs"][0], json({ { "record", 2 },
					 { "entry", 6 },
					 { "comparison", "four" },
					 { "matched", true } }));
	EXPECT_EQ(j["script"]["path"], root + TVDETECT_START_SCRIPT);
	EXPECT_EQ(j["script"]["outcome"], "written");
}

// A caller that hands explain a root of its own learns when that root
// cannot be opened, instead of an explanation of the system itself.
TEST(ExplainRoot, RootThatCannotBeOpenedIsAnError)
{
	TempDir tmp;
	const std::string missing = tmp.path() + "/missing";
	const std::string file = tmp.path() + "/file";
	write_file(file, "");
	// Shared by the three calls below, so the checks between them see what the failed calls left
	// in it.
	Explanation e;

	Error err = explain(missing, e);
	EXPECT_EQ(err.text(), missing + ": " + strerror(ENOENT));
	// The path exists but is a regular file: a root has to be a directory, not just something that
	// can be opened.
	err = explain(file, e);
	EXPECT_EQ(err.text(), file + ": " + strerror(ENOTDIR));
	// Must come before the last call, so that these checks see the state after the two failures
	// alone.
	EXPECT_TRUE(e.families.empty());
	EXPECT_FALSE(e.hw_read);
	// An empty directory is a valid root. The missing hardware list is then part of the
	// explanation, in hw_why, and not an error of the call.
	EXPECT_FALSE(explain(tmp.path(), e));
	EXPECT_EQ(e.hw_why, strerror(ENOENT));
}

// Names come from the PCI ID database when libpci is built in, and never
// with --numeric.
TEST(ExplainNames, VendorAndDeviceNames)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out(with_hwconf(tables(), desktop_hwconf_with(dev::bt878_wintv)),
		root);

	std::string named = run_tool({ "explain", "--root", root }).out;
	std::string numeric =
		run_tool({ "explain", "--root", root, "--numeric" }).out;
	EXPECT_EQ(numeric.find("Brooktree"), std::string::npos);
	// Names need both a build with libpci and the database on this machine. Without either one,
	// the plain output must equal the numeric one.
	if (TVCARDS_TEST_LIBPCI && file_exists("/usr/share/misc/pci.ids")) {
		EXPECT_NE(named.find("109e:036e 0070:13eb  Brooktree "
				     "Corporation Bt878 Video Capture"),
			  std::string::npos)
			<< named;
	} else {
		EXPECT_EQ(named, numeric);
	}
}

// The sample system's answer, byte for byte: the entries, the record that
// decides and the script, and none of the records that do not match.
TEST(ExplainSample, DefaultTextIsTheGoldenOne)
{
	// The sample tree is read in place, not copied to a temporary directory. Its path is still
	// replaced by ROOT, so the golden files do not depend on where the sources lie.
	const std::string root = TVCARDS_SAMPLE_ROOT;
	ToolResult r = run_tool({ "explain", "--root", root, "--numeric" });

	EXPECT_EQ(r.status, TVCARDS_EXIT_SUCCESS) << r.err;
	EXPECT_EQ(replace_all(r.out, root, "ROOT"),
		  read_file(TVCARDS_EXPLAIN_GOLDEN "/sample.txt"));
	// --verbose has a golden file of its own, so a change to the report's wording can require
	// updating both.
	ToolResult v = run_tool(
		{ "explain", "--root", root, "--numeric", "--verbose" });
	EXPECT_EQ(replace_all(v.out, root, "ROOT"),
		  read_file(TVCARDS_EXPLAIN_GOLDEN "/sample-verbose.txt"));
}

} // namespace

} // namespace explain_test
