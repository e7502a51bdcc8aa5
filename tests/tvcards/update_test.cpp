// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards update on a root of its own (--root): which sources the tables are
// made from and which wins, what it leaves alone, and what it refuses
// without writing anything. Import of the same aliases and pci.ids is the
// oracle for the records made.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "model/update.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace update_test
{

using namespace tvcards;

namespace
{

const std::string fixtures = TVCARDS_IMPORT_FIXTURES;
const std::string pci_ids = fixtures + "/pci.ids";
const char *const tables[] = { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE };

const char bt878[] = "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i* bttv\n";
const char bt848[] = "alias pci:v0000109Ed00000350sv*sd*bc*sc*i* bttv\n";
const char cx23880[] = "alias pci:v000014F1d00008800sv*sd*bc*sc*i* cx8800\n";
const char saa7133[] = "alias pci:v00001131d00007133sv*sd*bc*sc*i* saa7134\n";
const char saa7134[] = "alias pci:v00001131d00007134sv*sd*bc*sc*i* saa7134\n";

struct Root {
	TempDir tmp;
	std::string dir = tmp.path();

	Root()
	{
		mkdir((dir + "/etc").c_str(), 0755);
		mkdir((dir + TVDETECT_TABLE_DIR).c_str(), 0755);
	}
	std::string table(const std::string &name) const
	{
		return dir + TVDETECT_TABLE_DIR "/" + name;
	}
	std::string listing(const std::string &name) const
	{
		return dir + TVDETECT_LISTING_DIR "/" + name + ".list";
	}
	// The alias list of the kernel VERSION, which is made installed: its
	// directory gets modules.order, a file its package owns.
	std::string kernel(const std::string &version) const
	{
		const std::string k = dir + "/lib/modules/" + version;
		write_file(k + "/modules.order", "kernel/drivers/bttv.ko\n");
		return k + "/modules.alias";
	}
	ToolResult update(std::vector<std::string> args = {}) const
	{
		args.insert(args.begin(),
			    { "update", "--root", dir, "--pci-ids", pci_ids });
		return run_tool(args);
	}
};

// The identifiers of every record, as dump shows them.
std::vector<std::string> ids_in_listing(const std::string &listing)
{
	std::vector<std::string> ids;
	size_t start = 0, end;

	for (; start < listing.size(); start = end + 1) {
		end = std::min(listing.find('\n', start), listing.size());
		std::string line = listing.substr(start, end - start);
		if (line.empty() || !isxdigit((unsigned char)line[0]))
			continue;
		line.erase(line.find(" \""));
		ids.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
	}
	return ids;
}

std::string dump(const std::string &table)
{
	ToolResult r = run_tool({ "dump", table });
	EXPECT_EQ(r.status, 0) << table << ": " << r.err;
	return r.out;
}

std::vector<std::string> ids_of(const std::string &table)
{
	return ids_in_listing(dump(table));
}

// The header text without the seal that ends it.
std::string info_of(const std::string &table)
{
	std::string d = dump(table);
	size_t from = d.find("@info \"");
	size_t seal;

	if (from == std::string::npos)
		return "";
	from += 7;
	std::string info = d.substr(from, d.find('"', from) - from);
	seal = info.size() - std::min<size_t>(info.size(), 8);
	EXPECT_EQ(info.substr(seal, 2), " #") << info;
	EXPECT_EQ(info.find_first_not_of("0123456789abcdef", seal + 2),
		  std::string::npos)
		<< info;
	return info.substr(0, seal);
}

// What import makes of ALIASES, table by table.
std::map<std::string, std::vector<std::string>>
imported(const std::string &aliases)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::map<std::string, std::vector<std::string>> ids;

	write_file(dir + "/modules.alias", aliases);
	ToolResult r = run_tool({ "import", "-m", dir + "/modules.alias", "-p",
				  pci_ids, "--listing" });
	EXPECT_EQ(r.status, 0) << r.err;
	for (const char *t : tables) {
		size_t from = r.out.find(std::string("# ") + t + ":");
		size_t to = r.out.find("\n# ", from + 1);
		ids[t] = ids_in_listing(r.out.substr(from, to - from));
	}
	return ids;
}

// Inode and modification time: a file written anew changes either.
struct Stamp {
	ino_t ino;
	long sec, nsec;
	bool operator==(const Stamp &o) const
	{
		return ino == o.ino && sec == o.sec && nsec == o.nsec;
	}
};

std::map<std::string, Stamp> stamps(const std::string &dir)
{
	std::map<std::string, Stamp> s;
	DIR *d = opendir(dir.c_str());
	struct stat st;

	while (const struct dirent *e = d ? readdir(d) : nullptr) {
		std::string name = e->d_name, path = dir;
		path.append("/").append(name);
		if (name == "." || name == ".." || stat(path.c_str(), &st) != 0)
			continue;
		s[name] = { st.st_ino, (long)st.st_mtim.tv_sec,
			    (long)st.st_mtim.tv_nsec };
	}
	if (d)
		closedir(d);
	return s;
}

std::map<std::string, std::string> contents(const Root &root)
{
	std::map<std::string, std::string> c;
	for (const char *t : tables)
		if (file_exists(root.table(t)))
			c[t] = read_file(root.table(t));
	return c;
}

// The local listing adds its new card and takes the place of the one made
// with all four of its identifiers; everything else is import's.
TEST(Update, SourcesAndWhichWins)
{
	Root root;
	write_file(root.kernel("6.1.0-1-686"),
		   std::string(bt878) + cx23880 + saa7133);
	write_file(root.listing(TVDETECT_FAMILY2_TABLE),
		   "# my cards\n"
		   "1131:7133 1043:4843 \"My own TV-FM\" tvstandard=PAL\n"
		   "1234:5678 * \"A card of my own\"\n");
	ToolResult r = root.update();
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out + r.err, "");

	auto want = imported(std::string(bt878) + cx23880 + saa7133);
	want[TVDETECT_FAMILY2_TABLE].push_back("1234:5678 *");
	for (const char *t : tables) {
		EXPECT_EQ(ids_of(root.table(t)), want[t]) << t;
		EXPECT_EQ(info_of(root.table(t)), TVCARDS_UPDATE_MARK
			  "6.1.0-1-686, pci.ids 2099.01.31");
	}
	std::string saa = dump(root.table(TVDETECT_FAMILY2_TABLE));
	EXPECT_NE(saa.find("1131:7133 1043:4843 \"My own TV-FM\" "
			   "tvstandard=PAL\n"),
		  std::string::npos)
		<< saa;
	EXPECT_EQ(saa.find("TV-FM 7133"), std::string::npos) << saa;
	// A board that pci.ids lists under the chip is there too.
	EXPECT_NE(saa.find("1131:7133 1043:4845"), std::string::npos) << saa;
}

// The aliases of all kernels count; a kernel's directory without an alias
// list (what a removal leaves behind) does not.
TEST(Update, EveryInstalledKernel)
{
	Root root;
	write_file(root.kernel("6.1.0-9-686"), std::string(bt848) + cx23880);
	write_file(root.kernel("6.1.0-10-686"), std::string(bt878) + saa7134);
	write_file(root.dir + "/lib/modules/6.1.0-2-686/modules.dep", "");
	ASSERT_EQ(root.update().status, 0);
	auto want = imported(std::string(bt848) + cx23880 + bt878 + saa7134);
	for (const char *t : tables)
		EXPECT_EQ(ids_of(root.table(t)), want[t]) << t;
	EXPECT_EQ(info_of(root.table(TVDETECT_FAMILY0_TABLE)),
		  TVCARDS_UPDATE_MARK "6.1.0-10-686 +1, pci.ids 2099.01.31");

	// The newer kernel removed: what only it bound is gone.
	std::filesystem::remove_all(root.dir + "/lib/modules/6.1.0-10-686");
	ToolResult r = root.update();
	ASSERT_EQ(r.status, 0) << r.err;
	want = imported(std::string(bt848) + cx23880);
	for (const char *t : tables)
		EXPECT_EQ(ids_of(root.table(t)), want[t]) << t;
	EXPECT_TRUE(ids_of(root.table(TVDETECT_FAMILY2_TABLE)).empty());
}

// With no kernel, the shipped list; with neither, nothing.
TEST(Update, NoKernel)
{
	const std::string shipped = read_file(TVCARDS_ALIAS_DATA);
	for (bool modules_dir : { false, true }) {
		Root root;
		if (modules_dir)
			write_file(root.dir + "/lib/modules/6.1.0-2-686/"
					      "modules.dep",
				   "");
		ToolResult r = root.update();
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, "tvcards: " + root.dir +
					 "/usr/share/tvdetect/modules.alias: "
					 "No such file or directory\n");
		EXPECT_TRUE(contents(root).empty());

		write_file(root.dir + "/usr/share/tvdetect/modules.alias",
			   shipped);
		r = root.update();
		ASSERT_EQ(r.status, 0) << r.err;
		auto want = imported(shipped);
		for (const char *t : tables) {
			EXPECT_EQ(ids_of(root.table(t)), want[t]) << t;
			EXPECT_EQ(info_of(root.table(t)), TVCARDS_UPDATE_MARK
				  "shipped aliases, pci.ids "
				  "2099.01.31");
		}
	}
}

// Nothing changed, nothing written, not even a time; a change to one
// table's listing writes that table alone.
TEST(Update, WritesOnlyWhatChanges)
{
	Root root;
	write_file(root.kernel("6.1.0-1-686"),
		   std::string(bt878) + cx23880 + saa7133);
	ASSERT_EQ(root.update().status, 0);
	// The three tables and the lock file, which a run opens and never
	// writes.
	auto before = stamps(root.dir + TVDETECT_TABLE_DIR);
	ASSERT_EQ(before.size(), 4u);
	ASSERT_EQ(before.count(TVCARDS_UPDATE_LOCK_NAME), 1u);

	ToolResult r = root.update();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out + r.err, "");
	EXPECT_EQ(stamps(root.dir + TVDETECT_TABLE_DIR), before);

	write_file(root.listing(TVDETECT_FAMILY1_TABLE),
		   "1234:5678 * \"Mine\"\n");
	ASSERT_EQ(root.update().status, 0);
	auto after = stamps(root.dir + TVDETECT_TABLE_DIR);
	EXPECT_EQ(after[TVDETECT_FAMILY0_TABLE],
		  before[TVDETECT_FAMILY0_TABLE]);
	EXPECT_EQ(after[TVDETECT_FAMILY2_TABLE],
		  before[TVDETECT_FAMILY2_TABLE]);
	EXPECT_FALSE(after[TVDETECT_FAMILY1_TABLE] ==
		     before[TVDETECT_FAMILY1_TABLE]);
	EXPECT_EQ(after.size(), 4u);
}

struct BadLine {
	const char *what;
	const char *file; // under the root
	const char *text;
	int line;
	const char *message;
};

const BadLine bad_lines[] = {
	{ "no name", "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
	  "# mine\n14f1:8800 0070:3401\n", 2, "missing card name" },
	{ "bad identifier", "etc/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
	  "109e:036e * \"ok\"\n\n109e:03z6 * \"bad\"\n", 3,
	  "malformed identifier '109e:03z6', expected vendor:device such as "
	  "109e:036e" },
	{ "unterminated", "etc/tvdetect/" TVDETECT_FAMILY2_TABLE ".list",
	  "1131:7133 * \"open\n", 1, "unterminated string" },
	{ "directive", "etc/tvdetect/" TVDETECT_FAMILY2_TABLE ".list",
	  "1131:7133 * \"x\"\n  @info \"mine\"\n", 2,
	  "a local listing holds cards only, no directive" },
	{ "count", "etc/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
	  "# none of mine\n@count 0\n", 2,
	  "a local listing holds cards only, no directive" },
	// Refused for being a directive, not for what is wrong with it.
	{ "unknown directive", "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
	  "14f1:8800 * \"x\"\n@cards 2\n", 2,
	  "a local listing holds cards only, no directive" },
	{ "bad count", "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
	  "@count many\n", 1,
	  "a local listing holds cards only, no directive" },
	{ "bad card before a directive",
	  "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
	  "14f1:8800 * \"x\" y=1\n@count 1\n", 1, "unknown field 'y'" },
	// Half a pair is written *, and so is the same card as *.
	{ "half pair twice", "etc/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
	  "109e:036e * \"a\"\n109e:036e 0070:* \"b\"\n", 2,
	  "109e:036e 0070:* (half a pair, so *) is given already on line 1" },
	{ "twice", "etc/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
	  "109e:036e 0070:13eb \"a\"\n# again\n109e:036e 0070:13eb \"b\"\n", 3,
	  "109e:036e 0070:13eb is given already on line 1" },
	{ "kernel alias", "lib/modules/6.1.0-1-686/modules.alias",
	  "alias pci:v00001131d00007133sv*sd*bc04sc80i* saa7134\n", 1,
	  "the PCI alias names a class, which a card record cannot express" },
	// What an interrupted depmod or a full disk leaves, named as a file
	// that cannot be read is.
	{ "empty kernel alias list", "lib/modules/6.1.0-1-686/modules.alias",
	  "", 0, "holds no alias line" },
	{ "comments only in the kernel's list",
	  "lib/modules/6.1.0-1-686/modules.alias",
	  "# Aliases extracted from modules themselves.\n\n", 0,
	  "holds no alias line" },
};

void PrintTo(const BadLine &b, std::ostream *os)
{
	*os << b.what;
}

class UpdateRefuses : public testing::TestWithParam<BadLine>
{
};

// The error names file and line (no line for the file as a whole); the
// tables there stay as they were, and no file is left beside them.
TEST_P(UpdateRefuses, WritesNothing)
{
	const BadLine &b = GetParam();
	Root root;
	write_file(root.kernel("6.1.0-1-686"),
		   std::string(bt878) + cx23880 + saa7133);
	ASSERT_EQ(root.update().status, 0);
	auto before = stamps(root.dir + TVDETECT_TABLE_DIR);
	auto bytes = contents(root);

	write_file(root.dir + "/" + b.file, b.text);
	ToolResult r = root.update();
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.out, "");
	const std::string where =
		b.line == 0 ? "" : ":" + std::to_string(b.line);
	EXPECT_EQ(r.err, "tvcards: " + root.dir + "/" + b.file + where + ": " +
				 b.message + "\n");
	EXPECT_EQ(stamps(root.dir + TVDETECT_TABLE_DIR), before);
	EXPECT_EQ(contents(root), bytes);
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateRefuses, testing::ValuesIn(bad_lines),
			 [](const testing::TestParamInfo<BadLine> &i) {
				 std::string n = i.param.what;
				 for (char &c : n)
					 if (!isalnum((unsigned char)c))
						 c = '_';
				 return n;
			 });

// Whole sources that cannot serve, each refused as an unreadable file is:
// named, nothing written, status 1. The shipped list is read only where no
// kernel is installed, and is there for the three drivers alone.
TEST(Update, RefusesSourcesOfNothing)
{
	const std::string fine = std::string(bt878) + cx23880 + saa7133;
	struct {
		const char *what;
		bool kernel; // one installed, or the shipped list stands in
		const char *file; // under the root
		std::string text;
		const char *message;
	} cases[] = {
		{ "empty pci.ids", true, "pci.ids", "",
		  "holds no vendor line" },
		{ "header of pci.ids only", true, "pci.ids",
		  "#\tList of PCI ID's\n#\tVersion: 2099.02.28\n\n",
		  "holds no vendor line" },
		{ "classes only", false, "pci.ids",
		  "C 04  Multimedia controller\n\t00  Multimedia video "
		  "controller\n",
		  "holds no vendor line" },
		{ "empty shipped list", false,
		  "usr/share/tvdetect/modules.alias", "",
		  "holds no alias line" },
		{ "shipped list of other drivers", false,
		  "usr/share/tvdetect/modules.alias",
		  "alias pci:v00008086d00001075sv*sd*bc*sc*i* e1000\n",
		  "no PCI alias of bttv, cx8800 or saa7134" },
	};
	for (const auto &c : cases) {
		Root root;
		const std::string ids = root.dir + "/pci.ids";
		const std::vector<std::string> args = { "update", "--root",
							root.dir, "--pci-ids",
							ids };
		write_file(ids, read_file(pci_ids));
		write_file(c.kernel ? root.kernel("6.1.0-1-686")
				    : root.dir + shipped_aliases,
			   fine);
		ASSERT_EQ(run_tool(args).status, 0) << c.what;
		auto before = stamps(root.dir + TVDETECT_TABLE_DIR);
		auto bytes = contents(root);

		write_file(root.dir + "/" + c.file, c.text);
		ToolResult r = run_tool(args);
		EXPECT_EQ(r.status, 1) << c.what;
		EXPECT_EQ(r.out, "") << c.what;
		EXPECT_EQ(r.err, "tvcards: " + root.dir + "/" + c.file + ": " +
					 c.message + "\n");
		EXPECT_EQ(stamps(root.dir + TVDETECT_TABLE_DIR), before)
			<< c.what;
		EXPECT_EQ(contents(root), bytes) << c.what;
	}
}

// A listing of the administrator's with no card in it is no card of one's
// own: the tables are what they are without it, in silence. A byte order
// mark at its start is passed over.
TEST(Update, LocalListingsOfNoCardOrWithAMark)
{
	const std::string mark = "\xef\xbb\xbf";
	struct {
		const char *what;
		std::string text;
		std::vector<std::string> added; // to import's saa7134data
	} cases[] = {
		{ "empty", "", {} },
		{ "comments only", "# my cards, none yet\n\n   # \n", {} },
		{ "blanks only", " \t\r\n\n", {} },
		{ "a mark only", mark, {} },
		{ "a mark and a comment", mark + "# none\n", {} },
		{ "a mark and a card",
		  mark + "1234:5678 * \"Mine\"\n",
		  { "1234:5678 *" } },
	};
	for (const auto &c : cases) {
		Root root;
		write_file(root.kernel("6.1.0-1-686"),
			   std::string(bt878) + cx23880 + saa7133);
		write_file(root.listing(TVDETECT_FAMILY2_TABLE), c.text);
		ToolResult r = root.update();
		EXPECT_EQ(r.status, 0) << c.what;
		EXPECT_EQ(r.out + r.err, "") << c.what;
		auto want = imported(std::string(bt878) + cx23880 + saa7133);
		want[TVDETECT_FAMILY2_TABLE].insert(
			want[TVDETECT_FAMILY2_TABLE].end(), c.added.begin(),
			c.added.end());
		for (const char *t : tables)
			EXPECT_EQ(ids_of(root.table(t)), want[t])
				<< c.what << ": " << t;
	}
}

// A family whose table held cards and comes out with none (a kernel built
// without the driver) is written so, and said so; once so, nothing is said.
TEST(Update, SaysWhenATableLosesEveryCard)
{
	Root root;
	const std::string saa = root.table(TVDETECT_FAMILY2_TABLE);
	write_file(root.kernel("6.1.0-1-686"),
		   std::string(bt878) + cx23880 + saa7133);
	ASSERT_EQ(root.update().status, 0);

	write_file(root.kernel("6.1.0-1-686"), std::string(bt878) + cx23880);
	ToolResult r = root.update({ "-n" });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_NE(r.out.find(saa + ": would be replaced\n"), std::string::npos)
		<< r.out;

	r = root.update();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "tvcards: " + root.kernel("6.1.0-1-686") +
				 ": no PCI alias of saa7134: " + saa +
				 " holds no card\n");
	EXPECT_TRUE(ids_of(saa).empty());
	EXPECT_EQ(read_file(saa).size(), 68u);
	r = root.update();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out + r.err, "");

	// Two kernels, newest first; a table that was empty says nothing.
	write_file(root.kernel("6.1.0-1-686"), std::string(bt878) + saa7133);
	ASSERT_EQ(root.update().status, 0);
	write_file(root.kernel("6.1.0-1-686"), bt848);
	write_file(root.kernel("6.1.0-10-686"), bt878);
	r = root.update();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "tvcards: " + root.dir +
				 "/lib/modules/{6.1.0-10-686,6.1.0-1-686}/"
				 "modules.alias: no PCI alias of saa7134: " +
				 saa + " holds no card\n");

	// A card of one's own keeps the family: nothing to say.
	write_file(root.kernel("6.1.0-10-686"), std::string(bt878) + cx23880);
	write_file(root.listing(TVDETECT_FAMILY1_TABLE),
		   "1234:5678 * \"Mine\"\n");
	ASSERT_EQ(root.update().status, 0);
	write_file(root.kernel("6.1.0-10-686"), bt878);
	r = root.update();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out + r.err, "");
	EXPECT_EQ(ids_of(root.table(TVDETECT_FAMILY1_TABLE)),
		  std::vector<std::string>{ "1234:5678 *" });
}

// A file shorter than a table's header is no one's table: update replaces
// it without --force. A header of no record is someone's.
TEST(Update, ReplacesAFileShorterThanAHeader)
{
	for (size_t size : { 0, 1, 40, 67 }) {
		Root root;
		write_file(root.kernel("6.1.0-1-686"),
			   std::string(bt878) + cx23880 + saa7133);
		write_file(root.table(TVDETECT_FAMILY1_TABLE),
			   card_table({ dev::cx23880_wintv }).substr(0, size));
		ToolResult r = root.update();
		EXPECT_EQ(r.status, 0) << size;
		EXPECT_EQ(r.out + r.err, "") << size;
		EXPECT_EQ(ids_of(root.table(TVDETECT_FAMILY1_TABLE)),
			  imported(cx23880)[TVDETECT_FAMILY1_TABLE])
			<< size;
	}
	Root root;
	write_file(root.kernel("6.1.0-1-686"), std::string(bt878) + cx23880);
	write_file(root.table(TVDETECT_FAMILY1_TABLE), card_table({}, 0));
	ToolResult r = root.update();
	EXPECT_EQ(r.status, TVCARDS_EXIT_KEPT);
	EXPECT_EQ(read_file(root.table(TVDETECT_FAMILY1_TABLE)),
		  card_table({}, 0));
}

// What update writes passes check: half a sub-identifier pair, from an alias
// (sv00001131sd00000000), from pci.ids (a board of subvendor 0000) or from a
// local listing (said so), is written *, and one record stays of those that
// become the same. The shipped aliases with this machine's pci.ids too.
TEST(Update, WhatItWritesPassesCheck)
{
	struct {
		const char *what;
		std::string aliases; // a kernel's, or "" for the shipped list
		std::string pci_ids;
		std::string listing; // saa7134data.list
		std::string err;
	} cases[] = {
		{ "shipped aliases and this machine's pci.ids", "",
		  TVCARDS_PCI_IDS, "", "" },
		{ "half pairs", read_file(fixtures + "/modules.alias"), pci_ids,
		  "1131:7133 0070:* \"Any Hauppauge\"\n"
		  "1131:7134 *:4070 \"A board of no vendor\"\n",
		  "LIST:1: half a sub-identifier pair (1131:7133 0070:*), "
		  "which "
		  "compares nothing: written as *\n"
		  "LIST:2: half a sub-identifier pair (1131:7134 *:4070), "
		  "which "
		  "compares nothing: written as *\n" },
	};
	for (const auto &c : cases) {
		Root root;
		const std::string list = root.listing(TVDETECT_FAMILY2_TABLE);
		if (c.aliases.empty())
			write_file(root.dir + shipped_aliases,
				   read_file(TVCARDS_ALIAS_DATA));
		else
			write_file(root.kernel("6.1.0-1-686"), c.aliases);
		if (!c.listing.empty())
			write_file(list, c.listing);
		ToolResult r = run_tool({ "update", "--root", root.dir,
					  "--pci-ids", c.pci_ids });
		EXPECT_EQ(r.status, 0) << c.what;
		std::string err = c.err;
		for (size_t at; (at = err.find("LIST")) != std::string::npos;)
			err.replace(at, 4, "tvcards: " + list);
		EXPECT_EQ(r.err, err) << c.what;

		std::vector<std::string> check = { "check" };
		for (const char *t : tables)
			check.push_back(root.table(t));
		r = run_tool(check);
		EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
		EXPECT_EQ(r.err, "") << c.what;
	}

	// The records of the second case, half pairs as *.
	Root root;
	write_file(root.kernel("6.1.0-1-686"),
		   read_file(fixtures + "/modules.alias"));
	write_file(root.listing(TVDETECT_FAMILY2_TABLE),
		   "1131:7133 0070:* \"Any Hauppauge\"\n");
	ASSERT_EQ(root.update().status, 0);
	EXPECT_EQ(ids_of(root.table(TVDETECT_FAMILY2_TABLE)),
		  (std::vector<std::string>{
			  "1131:7133 *", "1131:7133 0070:670a",
			  "1131:7133 1043:4843", "1131:7133 1043:4845",
			  "1131:7134 *", "1131:7134 153b:1142" }));
	EXPECT_NE(dump(root.table(TVDETECT_FAMILY2_TABLE))
			  .find("\n1131:7133 *         \"Any Hauppauge\"\n"),
		  std::string::npos);
	EXPECT_EQ(ids_of(root.table(TVDETECT_FAMILY0_TABLE)),
		  (std::vector<std::string>{ "109e:0350 *", "109e:036e *",
					     "109e:036e 0070:13eb",
					     "109e:036e 107d:6606" }));
}

// A table placed by hand, or one update made and changed by hand since
// (dump, edit and build keep its header), is kept and said so with status 3
// while the others are made; --force replaces it.
TEST(Update, KeepsATableItDidNotMake)
{
	struct {
		const char *what;
		bool made_first; // by update, then dumped for the edit
		std::string message;
	} cases[] = {
		{ "placed", false,
		  ": not made by tvcards update, left as it is (--force "
		  "replaces it)\n" },
		{ "changed", true,
		  ": changed by hand, left as it is (--force replaces it)\n" },
	};
	for (const auto &c : cases) {
		Root root;
		const std::string hand = root.dir + "/hand.list";
		const std::string table0 = root.table(TVDETECT_FAMILY0_TABLE);
		write_file(root.kernel("6.1.0-1-686"),
			   std::string(bt878) + cx23880 + saa7133);
		std::string listing =
			"@info \"data/modules.alias, pci.ids 2023.04.10\"\n";
		if (c.made_first) {
			ASSERT_EQ(root.update().status, 0);
			listing = dump(table0);
		}
		write_file(hand,
			   listing + "109e:036e 0070:ffff \"added by hand\"\n");
		ASSERT_EQ(run_tool({ "build", hand, "-o", table0 }).status, 0);
		const std::string placed = read_file(table0);

		for (int run = 0; run < 2; run++) {
			ToolResult r = root.update();
			EXPECT_EQ(r.status, TVCARDS_EXIT_KEPT) << c.what;
			EXPECT_EQ(r.out, "") << c.what;
			EXPECT_EQ(r.err, "tvcards: " + table0 + c.message);
			EXPECT_EQ(read_file(table0), placed) << c.what;
			EXPECT_EQ(info_of(root.table(TVDETECT_FAMILY1_TABLE)),
				  TVCARDS_UPDATE_MARK "6.1.0-1-686, pci.ids "
						      "2099.01.31");
		}

		ToolResult r = root.update({ "--force" });
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(r.out + r.err, "");
		EXPECT_EQ(ids_of(table0),
			  imported(bt878)[TVDETECT_FAMILY0_TABLE]);
		EXPECT_EQ(root.update().status, 0) << c.what;
	}
}

// -n says what would change, in listing lines, and writes nothing.
TEST(Update, DryRun)
{
	Root root;
	write_file(root.kernel("6.1.0-1-686"),
		   std::string(bt878) + cx23880 + saa7133);
	ToolResult r = root.update({ "-n" });
	EXPECT_EQ(r.status, 0) << r.err;
	for (const char *t : tables)
		EXPECT_NE(r.out.find(root.table(t) + ": would be created\n+ "),
			  std::string::npos)
			<< r.out;
	EXPECT_TRUE(stamps(root.dir + TVDETECT_TABLE_DIR).empty());

	ASSERT_EQ(root.update().status, 0);
	auto before = stamps(root.dir + TVDETECT_TABLE_DIR);
	write_file(root.listing(TVDETECT_FAMILY1_TABLE),
		   "1234:5678 * \"Mine\"\n"
		   "14f1:8800 1002:00f8 \"My TV Wonder\"\n");
	r = root.update({ "--dry-run" });
	EXPECT_EQ(r.status, 0) << r.err;
	// The header's seal follows the records, so its line changes too.
	const std::string info =
		"@info \"" TVCARDS_UPDATE_MARK "6.1.0-1-686, pci.ids "
		"2099.01.31 #";
	const std::vector<std::string> want = {
		root.table(TVDETECT_FAMILY1_TABLE) + ": would be replaced",
		"- " + info,
		"- 14f1:8800 1002:00f8 \"",
		"+ " + info,
		"+ 1234:5678 *         \"Mine\"",
		"+ 14f1:8800 1002:00f8 \"My TV Wonder\"",
	};
	std::vector<std::string> got;
	for (size_t start = 0, end; start < r.out.size(); start = end + 1) {
		end = std::min(r.out.find('\n', start), r.out.size());
		got.push_back(r.out.substr(start, end - start));
	}
	ASSERT_EQ(got.size(), want.size()) << r.out;
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_EQ(got[i].substr(0, want[i].size()), want[i]) << r.out;
	EXPECT_EQ(got.back(), want.back());
	EXPECT_EQ(stamps(root.dir + TVDETECT_TABLE_DIR), before);

	// The same plan as JSON, in the documented form: the lines that go
	// and come, each table's fate, and the status.
	ToolResult j = root.update({ "-n", "--json" });
	EXPECT_EQ(j.status, r.status) << j.err;
	EXPECT_EQ(schema_errors_of("update-plan.schema.json", j.out), "")
		<< j.out;
	nlohmann::json plan = nlohmann::json::parse(j.out);
	EXPECT_EQ(plan["exit_status"], 0);
	EXPECT_EQ(plan["kernels"], nlohmann::json({ "6.1.0-1-686" }));
	std::vector<std::string> said = { root.table(TVDETECT_FAMILY1_TABLE) +
					  ": would be replaced" };
	for (const char *side : { "removed", "added" })
		for (const std::string l : plan["tables"][1][side])
			said.push_back((side[0] == 'r' ? "- " : "+ ") + l);
	EXPECT_EQ(said, got);
	EXPECT_EQ(plan["tables"][1]["fate"], "write");
	for (size_t t : { 0, 2 }) {
		EXPECT_EQ(plan["tables"][t]["fate"], "same");
		EXPECT_TRUE(plan["tables"][t]["added"].empty());
	}
	// A table that update did not make is kept, status 3 in both.
	write_file(root.table(TVDETECT_FAMILY0_TABLE),
		   card_table({ { 0x109e, 0x036e, 0, 0, "by hand" } }));
	before = stamps(root.dir + TVDETECT_TABLE_DIR);
	j = root.update({ "-n", "-j" });
	EXPECT_EQ(j.status, TVCARDS_EXIT_KEPT);
	EXPECT_EQ(schema_errors_of("update-plan.schema.json", j.out), "");
	plan = nlohmann::json::parse(j.out);
	EXPECT_EQ(plan["tables"][0]["fate"], "kept");
	EXPECT_EQ(plan["exit_status"], TVCARDS_EXIT_KEPT);
	EXPECT_EQ(stamps(root.dir + TVDETECT_TABLE_DIR), before);
}

TEST(Update, BadUsage)
{
	Root root;
	ToolResult r = root.update({ "extra" });
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "tvcards: update takes no arguments\n"
			 "Try 'tvcards update --help'.\n");
	EXPECT_TRUE(contents(root).empty());
	// The plan as JSON is a dry run's: never printed for a write.
	r = root.update({ "--json" });
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(r.err, "tvcards: --json needs --dry-run\n"
			 "Try 'tvcards update --help'.\n");
	EXPECT_TRUE(contents(root).empty());
}

// As many kernels as fit in the header, newest first, then how many more.
TEST(Update, HeaderText)
{
	struct {
		std::vector<std::string> kernels;
		const char *version;
		std::string info;
	} cases[] = {
		{ {},
		  "2024.02.25",
		  TVCARDS_UPDATE_MARK "shipped aliases, pci.ids 2024.02.25" },
		{ { "6.1.0-59-686-pae" },
		  "",
		  TVCARDS_UPDATE_MARK "6.1.0-59-686-pae, pci.ids" },
		{ { "6.1.0-59-686-pae", "6.1.0-58-686-pae" },
		  "2024.02.25",
		  TVCARDS_UPDATE_MARK
		  "6.1.0-59-686-pae +1, pci.ids 2024.02.25" },
		{ { "6.1.0-5-686", "6.1.0-4-686", "6.1.0-3-686", "6.1.0-2-686",
		    "6.1.0-1-686" },
		  "2024.02.25",
		  TVCARDS_UPDATE_MARK "6.1.0-5-686 +4, pci.ids 2024.02.25" },
		{ { "6.1.0-5-686", "6.1.0-4-686" },
		  "",
		  TVCARDS_UPDATE_MARK "6.1.0-5-686 6.1.0-4-686, pci.ids" },
		{ { std::string(60, 'k') },
		  "2024.02.25",
		  TVCARDS_UPDATE_MARK "1 kernel, pci.ids 2024.02.25" },
	};
	for (const auto &c : cases) {
		std::string info = update_info(c.kernels, c.version);
		EXPECT_EQ(info, c.info);
		EXPECT_LE(info.size() + update_seal("").size(), 63u);
		EXPECT_EQ(info.rfind(update_mark, 0), 0u);
	}
}

} // namespace

} // namespace update_test
