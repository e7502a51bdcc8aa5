// SPDX-License-Identifier: GPL-2.0-or-later
// --root is a root: every path under it resolves as if it were /. An
// absolute link names a file inside the root, ".." stops at it, and what
// lies outside is neither read nor written, by any command.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "shared/file_io.h"
#include "shared/root_path.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace root_path_test
{

using namespace tvcards;

namespace
{

// What the outside holds in every case: a card no file inside the root
// has, whose name must show nowhere.
const char marker[] = "outside the root";
const Card outside_card = { 0x109e, 0x036e, 0x0070, 0x13eb, marker };

// Every file under DIR, by its path there, with what it holds.
std::map<std::string, std::string> tree_of(const std::string &dir)
{
	std::map<std::string, std::string> tree;

	for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
		tree[e.path().string().substr(dir.size())] =
			e.is_symlink()	      ? "(link)"
			: e.is_regular_file() ? read_file(e.path().string())
					      : "(directory)";
	return tree;
}

void link(const std::string &target, const std::string &path)
{
	std::filesystem::create_directories(
		std::filesystem::path(path).parent_path());
	ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

// A root with an absolute link, a link that climbs, a loop and a dangling
// link, and what in_root makes of paths through them.
TEST(InRoot, ResolvesLinksInsideTheRoot)
{
	TempDir tmp;
	const std::string &r = tmp.path();
	write_file(r + "/etc/real/f", "");
	link("/etc/real", r + "/etc/abs");
	link("../../../../../../etc/real", r + "/etc/up");
	link("real/../abs", r + "/etc/around");
	link("loop", r + "/etc/loop");
	link("/nowhere", r + "/etc/dangling");
	const struct {
		const char *path;
		bool follow_last;
		std::string want; // after the root's path
	} cases[] = {
		{ "/etc/abs/f", true, "/etc/real/f" },
		{ "/etc/abs", true, "/etc/real" },
		{ "/etc/abs", false, "/etc/abs" },
		{ "/etc/up/f", true, "/etc/real/f" },
		{ "/etc/around/f", true, "/etc/real/f" },
		{ "/../../etc/real/f", true, "/etc/real/f" },
		{ "/etc/abs/../real/./f", true, "/etc/real/f" },
		{ "/etc/dangling/x", true, "/nowhere/x" },
		{ "/etc/dangling", false, "/etc/dangling" },
		{ "/etc/missing/../../..", true, "/" },
		{ "/", true, "/" },
		{ "//etc///real/", true, "/etc/real" },
	};
	for (const auto &c : cases)
		EXPECT_EQ(in_root(r, c.path, c.follow_last), r + c.want)
			<< c.path
			<< (c.follow_last ? "" : " (last not followed)");
	// More links than the kernel follows resolve to no path at all.
	EXPECT_EQ(in_root(r, "/etc/loop/x"), "");
	// No root: the path as it is.
	EXPECT_EQ(in_root("", "/etc/abs/../x"), "/etc/abs/../x");
}

// The readers and writers of the library through an absolute link and a
// climbing one: inside the root, never through to what is outside.
TEST(RootPath, ReadsAndWritesStayInside)
{
	TempDir tmp, out;
	const std::string &r = tmp.path(), &o = out.path();
	write_file(o + "/f", marker);
	write_file(r + o + "/f", "inside");
	link(o + "/f", r + "/abs");
	link("../../../../../.." + o + "/f", r + "/up");
	link(o, r + "/dir");
	const auto before = tree_of(o);
	std::string bytes;

	ASSERT_TRUE(set_root(r + "/"));
	EXPECT_EQ(root_prefix(), r);
	for (const char *p : { "/abs", "/up", "/dir/f" }) {
		ASSERT_FALSE(read_whole_file(r + p, bytes)) << p;
		EXPECT_EQ(bytes, "inside") << p;
	}
	Replacement done;
	ASSERT_FALSE(replace_file(r + "/dir/f", "written", done));
	EXPECT_EQ(done.unsynced, "");
	EXPECT_EQ(read_file(r + o + "/f"), "written");
	struct stat st;
	ASSERT_EQ(root_stat(r + "/abs", st), 0);
	EXPECT_TRUE(S_ISREG(st.st_mode));
	ASSERT_EQ(root_stat(r + "/abs", st, false), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(root_mkdir(r + "/dir/new", 0755), 0);
	EXPECT_TRUE(file_exists(r + o + "/new"));
	// A path that is not under the root is the path as it is.
	ASSERT_FALSE(read_whole_file(o + "/f", bytes));
	EXPECT_EQ(bytes, marker);
	EXPECT_EQ(tree_of(o), before);
	ASSERT_TRUE(set_root("/"));
	EXPECT_EQ(root_prefix(), "");
}

struct LinkCase {
	const char *what;
	// Lays out the root R and the outside O (both exist, R holds a
	// kernel); returns the command's arguments.
	std::vector<std::string> (*setup)(const std::string &r,
					  const std::string &o);
	int status; // -1: any
	const char *said; // on standard error, R as ROOT; null: anything
	const char *shown = ""; // among the lines on standard output
};

const std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";

std::vector<std::string> update(const std::string &r)
{
	return { "update", "--root", r, "--pci-ids", ids };
}

// The outside's tables and listings, to be read through a link.
void outside_files(const std::string &o)
{
	write_file(o + "/" + in_etc(TVDETECT_FAMILY0_PATH),
		   card_table({ outside_card }));
	write_file(o + "/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
		   "1234:5678 * \"" + std::string(marker) + "\"\n");
	write_file(o + "/" + in_etc(TVDETECT_HWCONF),
		   desktop_hwconf_with(outside_card));
}

const LinkCase link_cases[] = {
	{ "update reads listings through an absolute link",
	  [](const std::string &r, const std::string &o) {
		  link(o + "/" + in_etc(TVDETECT_LISTING_DIR),
		       r + TVDETECT_LISTING_DIR);
		  return update(r);
	  },
	  0, "" },
	{ "update reads listings through a climbing link",
	  [](const std::string &r, const std::string &o) {
		  link("../../../../../../../.." + o + "/" +
			       in_etc(TVDETECT_LISTING_DIR),
		       r + TVDETECT_LISTING_DIR);
		  return update(r);
	  },
	  0, "" },
	{ "update writes through an absolute link",
	  [](const std::string &r, const std::string &o) {
		  link(o + "/" + in_etc(TVDETECT_TABLE_DIR),
		       r + TVDETECT_TABLE_DIR);
		  return update(r);
	  },
	  1,
	  "tvcards: ROOT" TVCARDS_UPDATE_LOCK ": cannot lock: No "
	  "such file or directory\n" },
	// Climbing from etc/ reaches the root and stops there: the tables
	// go to the root's own directory of that name.
	{ "update writes through a climbing link",
	  [](const std::string &r, const std::string &o) {
		  std::filesystem::create_directories(
			  r + o + "/" + in_etc(TVDETECT_TABLE_DIR));
		  link("../../../../../../../.." + o + "/" +
			       in_etc(TVDETECT_TABLE_DIR),
		       r + TVDETECT_TABLE_DIR);
		  return update(r);
	  },
	  0, "" },
	{ "update -n reads a table through a link",
	  [](const std::string &r, const std::string &o) {
		  link(o + "/" + in_etc(TVDETECT_FAMILY0_PATH),
		       r + TVDETECT_FAMILY0_PATH);
		  std::vector<std::string> a = update(r);
		  a.emplace_back("-n");
		  return a;
	  },
	  0, "", TVDETECT_FAMILY0_PATH ": would be created\n" },
	{ "adopt writes through a linked tables' directory",
	  [](const std::string &r, const std::string &o) {
		  std::filesystem::create_directories(r + TVDETECT_TABLE_DIR);
		  ToolResult b =
			  run_tool({ "build", "-", "-o",
				     r + TVDETECT_FAMILY0_PATH ".dpkg-bak" },
				   "1234:0001 * \"by hand\"\n");
		  EXPECT_EQ(b.status, 0) << b.err;
		  link(o + "/" + in_etc(TVDETECT_LISTING_DIR),
		       r + TVDETECT_LISTING_DIR);
		  return std::vector<std::string>{ "adopt", "--root", r,
						   "--pci-ids", ids };
	  },
	  1,
	  "tvcards: ROOT" TVDETECT_LISTING_DIR "/" TVDETECT_FAMILY0_TABLE
	  ".list: cannot write: no "
	  "temporary file can be made in ROOT" TVDETECT_LISTING_DIR
	  ": No such file or "
	  "directory\n" },
	{ "explain reads the hardware list and a table through links",
	  [](const std::string &r, const std::string &o) {
		  link(o + "/" + in_etc(TVDETECT_HWCONF), r + TVDETECT_HWCONF);
		  link(o + "/" + in_etc(TVDETECT_FAMILY0_PATH),
		       r + TVDETECT_FAMILY0_PATH);
		  return std::vector<std::string>{ "explain", "--root", r };
	  },
	  -1, "",
	  TVDETECT_HWCONF ": cannot be read (No such file or directory)\n" },
	{ "explain reads a table through a link",
	  [](const std::string &r, const std::string &o) {
		  write_file(r + TVDETECT_HWCONF,
			     desktop_hwconf_with(dev::bt878_wintv));
		  link(o + "/" + in_etc(TVDETECT_FAMILY0_PATH),
		       r + TVDETECT_FAMILY0_PATH);
		  return std::vector<std::string>{ "explain", "--root", r };
	  },
	  -1, "",
	  TVDETECT_FAMILY0_PATH ": missing (No such file or directory)\n" },
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
	*os << c.what;
}

class LinksOutOfTheRoot : public testing::TestWithParam<LinkCase>
{
};

TEST_P(LinksOutOfTheRoot, NothingOutsideIsReadOrWritten)
{
	const LinkCase &c = GetParam();
	TempDir tmp, out;
	const std::string &r = tmp.path(), &o = out.path();

	write_file(r + "/lib/modules/6.1.0-1-686/modules.alias",
		   read_file(TVCARDS_IMPORT_FIXTURES "/modules.alias"));
	write_file(r + "/lib/modules/6.1.0-1-686/modules.order", "");
	std::filesystem::create_directories(r + "/etc");
	outside_files(o);
	std::vector<std::string> args = c.setup(r, o);
	const auto before = tree_of(o);

	ToolResult res = run_tool(args);
	if (c.status >= 0) {
		EXPECT_EQ(res.status, c.status) << res.out << res.err;
	}
	if (c.said != nullptr) {
		EXPECT_EQ(replace_all(res.err, r, "ROOT"), c.said);
	}
	EXPECT_EQ(res.out.find(marker), std::string::npos) << res.out;
	EXPECT_EQ(res.err.find(marker), std::string::npos) << res.err;
	EXPECT_NE(res.out.find(c.shown), std::string::npos) << res.out;
	EXPECT_EQ(tree_of(o), before);
	// Nor did a file written inside take anything of the outside's.
	for (const auto &e : tree_of(r)) {
		EXPECT_EQ(e.second.find(marker), std::string::npos) << e.first;
	}
}

INSTANTIATE_TEST_SUITE_P(Commands, LinksOutOfTheRoot,
			 testing::ValuesIn(link_cases),
			 [](const testing::TestParamInfo<LinkCase> &i) {
				 std::string n = i.param.what;
				 for (char &ch : n)
					 if (!isalnum((unsigned char)ch))
						 ch = '_';
				 return n;
			 });

} // namespace

} // namespace root_path_test
