// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards import on a fixture alias list and pci.ids: the listing it makes,
// the tables it writes, and the lines it refuses without writing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <ostream>
#include <set>

#include "facts.h"
#include "fake_etc.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace import_test
{

namespace
{

const std::string fixtures = TVCARDS_IMPORT_FIXTURES;
const char *const tables[] = { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE };

std::set<std::string> entries(const std::string &dir)
{
	std::set<std::string> names;
	DIR *d = opendir(dir.c_str());

	// A directory that cannot be opened looks like an empty one; the callers expect some names, so
	// they fail rather than pass.
	if (d == nullptr)
		return names;
	// Hidden names such as .tmp are kept, so a leftover temporary file makes a comparison fail.
	// The second character decides: in . it is the final zero and in .. another dot, neither
	// greater than '.', while the t of .tmp is.
	while (const struct dirent *e = readdir(d))
		if (e->d_name[0] != '.' || e->d_name[1] > '.')
			names.insert(e->d_name);
	closedir(d);
	return names;
}

TEST(Import, ListingOfTheFixture)
{
	// The listing's header carries the path of the alias list, so the run starts in the fixture
	// directory with bare names; otherwise the output would depend on where the sources lie.
	ToolResult r = run_tool_in(fixtures, { "import", "--modules-alias",
					       "modules.alias", "--pci-ids",
					       "pci.ids", "--listing" });
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, import_fixture_listing());
}

// The tables written are the listing's, and dump gives back a listing that
// build turns into the same bytes.
TEST(Import, TablesRoundTrip)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string listing = import_fixture_listing();
	ToolResult r = run_tool_in(fixtures, { "import", "-m", "modules.alias",
					       "-p", "pci.ids", "-o", dir });
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out + r.err, "");
	EXPECT_EQ(entries(dir),
		  std::set<std::string>(std::begin(tables), std::end(tables)));
	for (const char *t : tables) {
		std::string path = dir + "/" + t;
		std::string bytes = read_file(path);
		ToolResult built = run_tool({ "build", "-", "-o", "-" },
					    listing_section(listing, t));
		EXPECT_EQ(built.out, bytes) << t;
		ToolResult dump = run_tool({ "dump", path });
		ASSERT_EQ(dump.status, 0) << t;
		ToolResult again =
			run_tool({ "build", "-", "-o", "-" }, dump.out);
		EXPECT_EQ(again.status, 0) << t << again.err;
		EXPECT_EQ(again.out, bytes) << t;
	}
}

// What import writes passes check: the fixture's half sub-identifier pairs
// (an alias sv00001131sd00000000, a board 0000:4071, another 0000:0001 that
// becomes the chip's own sv*sd* record) are written *, one record each.
TEST(Import, HalfPairsAreWrittenAsStarAndPassCheck)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	ToolResult r = run_tool_in(fixtures, { "import", "-m", "modules.alias",
					       "-p", "pci.ids", "-o", dir });
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::string> args = { "check" };
	for (const char *t : tables)
		args.push_back(dir + "/" + t);
	r = run_tool(args);
	EXPECT_EQ(r.status, 0) << r.out;
	EXPECT_EQ(r.out,
		  dir + "/" TVDETECT_FAMILY0_TABLE ": ok, 4 records\n" + dir +
			  "/" TVDETECT_FAMILY1_TABLE ": ok, 3 records\n" + dir +
			  "/" TVDETECT_FAMILY2_TABLE ": ok, 6 records\n");
	EXPECT_EQ(r.err, "");
}

// A long path is cut from the left so that the pci.ids version stays. The
// path is given relative to the fixtures, so that its length is the test's
// whatever the tree's place.
TEST(Import, HeaderNamesItsSources)
{
	std::string deep;
	for (int i = 0; i < 40; i++)
		deep += "./";
	ToolResult r =
		run_tool_in(fixtures, { "import", "-m", deep + "modules.alias",
					"-p", "pci.ids", "--listing" });
	ASSERT_EQ(r.status, 0) << r.err;
	size_t from = r.out.find("@info \"");
	ASSERT_NE(from, std::string::npos) << r.out;
	from += 7;
	EXPECT_EQ(r.out.substr(from, r.out.find('"', from) - from),
		  "..././././././././././././././modules.alias, "
		  "pci.ids 2099.01.31");
}

// Exactly one of the two lines is set in each row. The test takes the alias line if there is one
// and otherwise uses the other without a null check, so a row must not leave both null.
struct BadInput {
	const char *what;
	const char *alias_line; // added after the fixture's lines
	const char *pci_ids_line; // added after the fixture's devices
	std::string message; // after "tvcards: FILE:LINE: "
};

// A row spoils one thing and keeps the rest well formed, which ties the message to one rule. For
// instance v0001109E has the usual eight digits, but its value 0x1109e is above 0xffff.
const BadInput bad_inputs[] = {
	{ "wildcard vendor", "alias pci:v*d00008800sv*sd*bc*sc*i* cx8800",
	  nullptr, "wildcard vendor in the PCI alias" },
	{ "wildcard device", "alias pci:v000014F1d*sv*sd*bc*sc*i* cx8800",
	  nullptr, "wildcard device in the PCI alias" },
	{ "wildcard inside the device",
	  "alias pci:v0000109Ed0000036*sv*sd*bc*sc*i* bttv", nullptr,
	  "wildcard inside field 'd' of the PCI alias" },
	{ "wildcard inside a sub-identifier",
	  "alias pci:v00001131d00007133sv0000104*sd*bc*sc*i* saa7134", nullptr,
	  "wildcard inside field 'sv' of the PCI alias" },
	{ "a class", "alias pci:v00001131d00007133sv*sd*bc04sc80i* saa7134",
	  nullptr,
	  "the PCI alias names a class, which a card record cannot express" },
	{ "cut short", "alias pci:v0000109Ed0000036E bttv", nullptr,
	  "malformed PCI alias, it ends before 'sv'" },
	{ "trailing text", "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i*x bttv",
	  nullptr, "malformed PCI alias, unexpected 'x'" },
	{ "beyond 16 bits", "alias pci:v0001109Ed0000036Esv*sd*bc*sc*i* bttv",
	  nullptr, "field 'v' of the PCI alias is not a 16-bit identifier" },
	{ "vendor 0", "alias pci:v00000000d0000036Esv*sd*bc*sc*i* bttv",
	  nullptr, "vendor or device 0 in the PCI alias" },
	{ "no module", "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i*", nullptr,
	  "malformed line, expected 'alias PATTERN MODULE'" },
	{ "not an alias", "options bttv card=2", nullptr,
	  "malformed line, expected 'alias PATTERN MODULE'" },
	{ "pci.ids: bad device", nullptr, "\t036x  Bt878", "malformed line" },
	{ "pci.ids: subsystem under a vendor", nullptr,
	  "1234  Somebody\n\t\t0070 13eb  WinTV",
	  "subsystem outside a device" },
	{ "pci.ids: too deep", nullptr, "\t\t\t0070 13eb  WinTV",
	  "too deeply indented" },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput; without it a failure prints the row's raw bytes.
void PrintTo(const BadInput &b, std::ostream *os)
{
	*os << b.what;
}

class ImportRefuses : public testing::TestWithParam<BadInput>
{
};

// Counts line ends. For text that ends in a newline, the result plus one is the number of the next
// line to be added.
int lines_of(const std::string &text)
{
	return (int)std::count(text.begin(), text.end(), '\n');
}

// The error names the line, and the tables already there stay as they are,
// with no file left beside them.
TEST_P(ImportRefuses, WritesNothing)
{
	const BadInput &b = GetParam();
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string aliases = read_file(fixtures + "/modules.alias");
	std::string ids = read_file(fixtures + "/pci.ids");
	std::string file, where;

	if (b.alias_line) {
		where = "modules.alias:" +
			std::to_string(lines_of(aliases) + 1);
		aliases += std::string(b.alias_line) + "\n";
	} else {
		// The spoiled text goes in just before the first class line, while vendors and devices are
		// still being listed. With 20 lines ahead of it, a one-line text is expected at 20 + 0 + 1
		// = 21, and the second line of a two-line text at 20 + 1 + 1 = 22. The fixture must have a
		// class line: without one, npos + 1 wraps to 0 and the text lands at the top.
		size_t classes = ids.find("\nC ");
		where = "pci.ids:" +
			std::to_string(lines_of(ids.substr(0, classes + 1)) +
				       lines_of(b.pci_ids_line) + 1);
		ids.insert(classes + 1, std::string(b.pci_ids_line) + "\n");
	}
	write_file(dir + "/modules.alias", aliases);
	write_file(dir + "/pci.ids", ids);
	// The tables get a directory apart from the two inputs, so its entries are just the three
	// names unless import leaves something there. Their old contents are marks that a rewrite
	// would change.
	mkdir((dir + "/out").c_str(), 0755);
	for (const char *t : tables)
		write_file(dir + "/out/" + t, std::string("old ") + t);

	ToolResult r = run_tool_in(dir, { "import", "-m", "modules.alias", "-p",
					  "pci.ids", "-o", "out" });
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "tvcards: " + where + ": " + b.message + "\n");
	EXPECT_EQ(entries(dir + "/out"),
		  std::set<std::string>(std::begin(tables), std::end(tables)));
	for (const char *t : tables)
		EXPECT_EQ(read_file(dir + "/out/" + t),
			  std::string("old ") + t);
}

INSTANTIATE_TEST_SUITE_P(Import, ImportRefuses, testing::ValuesIn(bad_inputs),
			 [](const testing::TestParamInfo<BadInput> &i) {
				 std::string n = i.param.what;
				 // GoogleTest takes only letters, digits and underscores here, and no name twice:
				 // "pci.ids: bad device" becomes pci_ids__bad_device. The cast matters because
				 // isalnum is undefined for most negative values.
				 for (char &c : n)
					 if (!isalnum((unsigned char)c))
						 c = '_';
				 return n;
			 });

// Whole files that cannot serve: each names the file, writes nothing.
TEST(Import, RefusesWholeFiles)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string alias = fixtures + "/modules.alias";
	std::string ids = fixtures + "/pci.ids";
	write_file(dir + "/other.alias",
		   "alias pci:v00008086d00001075sv*sd*bc*sc*i* e1000\n");
	write_file(dir + "/empty", "");
	write_file(dir + "/comments.alias",
		   "# Aliases extracted from modules themselves.\n\n");
	write_file(dir + "/header.ids",
		   "#\tList of PCI ID's\n#\tVersion: 2099.02.28\n");
	// Every case is checked against this set, so a table written by one case would also show up in
	// those that follow.
	const std::set<std::string> there = { "other.alias", "empty",
					      "comments.alias", "header.ids" };
	// The last case asks for a listing only: an unusable pci.ids is refused even when no table
	// would be written.
	struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{ { "-m", dir + "/none", "-p", ids, "-o", dir },
		  dir + "/none: No such file or directory" },
		{ { "-m", alias, "-p", dir + "/none", "-o", dir },
		  dir + "/none: No such file or directory" },
		{ { "-m", dir + "/other.alias", "-p", ids, "-o", dir },
		  dir + "/other.alias: no PCI alias of bttv, cx8800 or "
			"saa7134" },
		{ { "-m", alias, "-p", ids, "-o", dir + "/none" },
		  dir + "/none: No such file or directory" },
		// What an interrupted depmod, a full disk or a cut download
		// leaves.
		{ { "-m", dir + "/empty", "-p", ids, "-o", dir },
		  dir + "/empty: holds no alias line" },
		{ { "-m", dir + "/comments.alias", "-p", ids, "-o", dir },
		  dir + "/comments.alias: holds no alias line" },
		{ { "-m", alias, "-p", dir + "/empty", "-o", dir },
		  dir + "/empty: holds no vendor line" },
		{ { "-m", alias, "-p", dir + "/header.ids", "--listing" },
		  dir + "/header.ids: holds no vendor line" },
	};
	for (const auto &c : cases) {
		std::vector<std::string> args = { "import" };
		args.insert(args.end(), c.args.begin(), c.args.end());
		ToolResult r = run_tool(args);
		EXPECT_EQ(r.status, 1) << c.err;
		EXPECT_EQ(r.out, "") << c.err;
		EXPECT_EQ(r.err, "tvcards: " + c.err + "\n");
		EXPECT_EQ(entries(dir), there);
	}
}

// An alias list without aliases of some drivers: each is named with the
// table it leaves with no card, and the tables are written all the same.
TEST(Import, NamesEachDriverWithoutAlias)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/bttv.alias",
		   "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i* bttv\n");
	ToolResult r = run_tool({ "import", "-m", dir + "/bttv.alias", "-p",
				  fixtures + "/pci.ids", "-o", dir });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "tvcards: " + dir +
				 "/bttv.alias: no PCI alias of "
				 "cx8800: " +
				 dir +
				 "/" TVDETECT_FAMILY1_TABLE " holds no card\n"
				 "tvcards: " +
				 dir +
				 "/bttv.alias: no PCI alias of "
				 "saa7134: " +
				 dir +
				 "/" TVDETECT_FAMILY2_TABLE " holds no card\n");
	EXPECT_EQ(read_file(dir + "/" TVDETECT_FAMILY1_TABLE).size(), 68u);
	EXPECT_GT(read_file(dir + "/" TVDETECT_FAMILY0_TABLE).size(), 68u);

	r = run_tool({ "import", "-m", dir + "/bttv.alias", "-p",
		       fixtures + "/pci.ids", "--listing" });
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.err.find("no PCI alias of saa7134: " TVDETECT_FAMILY2_TABLE
			     " holds no "
			     "card\n"),
		  std::string::npos)
		<< r.err;
}

} // namespace

} // namespace import_test
