// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards adopt on roots of its own (--root), one for each way a table
// moved aside on an upgrade can be: what it says, and what the tables'
// directory and the listings hold afterwards, compared whole with the text
// kept beside the test (adopt/CASE.txt); then what update makes of the
// listings. A table moved aside is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <ostream>
#include <sys/stat.h>

#include "facts.h"
#include "fake_etc.h"
#include "privileges.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace adopt_test
{

namespace
{

const std::string fixtures = TVCARDS_ADOPT_FIXTURES;
const std::string import_fixtures = TVCARDS_IMPORT_FIXTURES;
const char *const tables[] = { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE };

// 1.0.0's cx88data as import made it from the fixtures, and a card of
// one's own, as its manual said to add one.
const char shipped_cx88[] =
	"@info \"tvcards import\"\n"
	"14f1:8800 *         \"CX23880/1/2/3 PCI Video and Audio Decoder\" "
	"drivername=cx8800\n"
	"14f1:8800 0070:3401 \"WinTV 34xxx models\" drivername=cx8800\n"
	"14f1:8800 1002:00f8 \"TV Wonder Pro\" drivername=cx8800\n";
const char own_card[] = "1234:5678 *         \"a board added by hand\"\n";

struct AdoptCase {
	const char *name = "";
	// Tables built from listings, by path under the root.
	std::vector<std::pair<std::string, std::string>> built;
	// Files as they are, by path under the root.
	std::vector<std::pair<std::string, std::string>> files;
	std::vector<std::string> dirs;
	// Symbolic links by path under the root, and what they point to;
	// "OUTSIDE" in a path above stands for a directory outside the root.
	std::vector<std::pair<std::string, std::string>> links;
	mode_t mode = 0; // of every file of FILES, when not 0
	bool other_owner = false; // FILES are another user's (needs root)
	bool tables_made = false; // update ran before adopt
	std::vector<std::string> args;
	long file_size_limit = -1;
};

void PrintTo(const AdoptCase &c, std::ostream *os)
{
	*os << c.name;
}

std::string backup(const char *table)
{
	return std::string(in_root(TVDETECT_TABLE_DIR)) + "/" + table +
	       ".dpkg-bak";
}

std::vector<AdoptCase> adopt_cases()
{
	std::vector<AdoptCase> v;
	auto add = [&v](const char *name) -> AdoptCase & {
		v.emplace_back();
		v.back().name = name;
		return v.back();
	};
	const std::string with_own = std::string(shipped_cx88) + own_card;

	// Every table was as 1.0.0 shipped it: dpkg removed them all.
	add("no_table_moved_aside");
	// Changed by hand, but only in what update makes anew: nothing of
	// it is lost.
	add("shipped_cards_only").built = {
		{ backup(TVDETECT_FAMILY1_TABLE),
		  "14f1:8800 *         \"renamed by hand\" "
		  "drivername=cx8800 tvstandard=PAL\n"
		  "14f1:8800 1002:00f8 \"TV Wonder Pro\"\n" }
	};
	add("card_added_by_hand").built = { { backup(TVDETECT_FAMILY1_TABLE),
					      with_own } };
	add("dry_run").built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	v.back().args = { "-n" };
	// A listing of the administrator's, with no line feed at its end:
	// the cards come after it; the one it has already is not taken.
	AdoptCase &grown = add("listing_there_grows");
	grown.built = { { backup(TVDETECT_FAMILY1_TABLE),
			  with_own +
				  "4321:8765 * \"also in the listing\"\n" } };
	grown.files = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			  "# mine\n4321:8765 * \"my board\"" } };
	// Only what tvdetect read, each card once: a second record of the
	// same identifiers, one past the header's count and one that names
	// no device are not taken; half a pair is taken as *.
	add("taken_once_as_tvdetect_read").built = {
		{ backup(TVDETECT_FAMILY1_TABLE),
		  std::string("@count 5\n") + own_card +
			  "1234:5678 *         \"the same again\"\n"
			  "0000:0000 *         \"no device\"\n"
			  "1234:9999 0070:*    \"half a pair\"\n" +
			  shipped_cx88 +
			  "4321:0001 *         \"never read\"\n" }
	};
	add("two_tables_one_set").built = {
		{ backup(TVDETECT_FAMILY0_TABLE),
		  "109e:036e 0070:13eb \"WinTV Series\"\n"
		  "109e:0878 *         \"Bt878 audio, by hand\"\n" },
		{ backup(TVDETECT_FAMILY2_TABLE),
		  "1131:7146 *         \"SAA7146, by hand\"\n" }
	};
	// A second run (the configuration tried again) finds the cards in
	// the listing, where the first put them, and in the tables.
	AdoptCase &again = add("second_run_takes_nothing");
	again.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	again.files = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			  "# The cards of " TVDETECT_FAMILY1_PATH ".dpkg-bak "
			  "that tvcards update\n"
			  "# does not make, taken over by tvcards adopt.\n" +
				  std::string(own_card) } };
	again.tables_made = true;
	// rpm saves a changed configuration file under another name; a
	// .dpkg-bak beside it is not read.
	AdoptCase &rpm = add("rpmsave");
	rpm.built = { { in_root(TVDETECT_FAMILY1_PATH ".rpmsave"), with_own },
		      { backup(TVDETECT_FAMILY0_TABLE),
			"4321:0002 * \"not read\"\n" } };
	rpm.args = { "--suffix", ".rpmsave" };

	// Failures: nothing written, every listing as it was, no file left
	// behind.
	add("backup_shorter_than_header").files = {
		{ backup(TVDETECT_FAMILY1_TABLE), "tvcards" }
	};
	add("backup_a_directory").dirs = { backup(TVDETECT_FAMILY2_TABLE) };
	AdoptCase &bad = add("listing_with_bad_line");
	bad.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	bad.files = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			"1234:zz * \"bad\"\n" } };
	AdoptCase &notdir = add("listings_directory_a_file");
	notdir.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	notdir.files = { { "etc/tvdetect", "not a directory\n" } };
	// The first listing of the set is written, the second cannot be: the
	// first is not renamed either.
	AdoptCase &full = add("second_listing_cannot_be_written");
	full.built = { { backup(TVDETECT_FAMILY0_TABLE),
			 "109e:0878 * \"Bt878 audio\"\n" },
		       { backup(TVDETECT_FAMILY2_TABLE),
			 "1131:7146 * \"SAA7146\"\n" } };
	full.files = { { "etc/tvdetect/" TVDETECT_FAMILY0_TABLE ".list",
			 "# mine\n" },
		       { "etc/tvdetect/" TVDETECT_FAMILY2_TABLE ".list",
			 "# mine\n" + std::string(600, '#') + "\n" } };
	full.file_size_limit = 512;
	// The listings' directory made for the set goes again with it. (The
	// limit holds for standard error too: the message must fit.)
	AdoptCase &nodir = add("no_room_for_the_listing");
	nodir.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	for (char c = '1'; c <= '6'; c++)
		nodir.built[0].second +=
			std::string("1234:000") + c +
			" * \"one of six boards added by hand\"\n";
	nodir.file_size_limit = 300;
	// One there before it stays, empty as it was.
	AdoptCase &keptdir = add("no_room_in_the_listings_directory_there");
	keptdir.built = nodir.built;
	keptdir.dirs = { "etc/tvdetect" };
	keptdir.file_size_limit = 300;

	// The listings' directory there already, empty.
	AdoptCase &there = add("etc_tvdetect_there");
	there.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	there.dirs = { "etc/tvdetect" };
	// A dry run reads unlocked where no lock is there to share: a link
	// in the lock file's place is left as it is, what it names unread.
	AdoptCase &linked = add("dry_run_linked_lock");
	linked.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	linked.files = { { "OUTSIDE/lock", "" } };
	linked.links = { { in_root(TVCARDS_UPDATE_LOCK), "OUTSIDE/lock" } };
	linked.args = { "-n" };
	AdoptCase &dangling = add("dry_run_dangling_lock");
	dangling.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	dangling.links = { { in_root(TVCARDS_UPDATE_LOCK),
			     "OUTSIDE/no-such-lock" } };
	dangling.args = { "-n" };
	// A listing that grows keeps its mode, and its owner.
	AdoptCase &mode = add("listing_mode_kept");
	mode.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	mode.files = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			 "# mine\n" } };
	mode.mode = 0600;
	AdoptCase &owner = add("listing_owner_kept");
	owner.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	owner.files = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			  "# mine\n" } };
	owner.mode = 0640;
	owner.other_owner = true;
	// Links out of the root resolve inside it: the table moved aside and
	// the listing that they name outside are neither read nor written.
	AdoptCase &out = add("backup_linked_out_of_root");
	out.built = { { "OUTSIDE/" TVDETECT_FAMILY1_TABLE,
			with_own + "1234:9999 * \"outside the root\"\n" } };
	out.links = { { backup(TVDETECT_FAMILY1_TABLE),
			"OUTSIDE/" TVDETECT_FAMILY1_TABLE } };
	AdoptCase &lout = add("listing_linked_out_of_root");
	lout.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	lout.files = { { "OUTSIDE/" TVDETECT_FAMILY1_TABLE ".list",
			 "4321:9999 * \"outside the root\"\n" } };
	lout.dirs = { "etc/tvdetect" };
	lout.links = { { "etc/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			 "OUTSIDE/" TVDETECT_FAMILY1_TABLE ".list" } };
	AdoptCase &dout = add("listings_directory_linked_out_of_root");
	dout.built = { { backup(TVDETECT_FAMILY1_TABLE), with_own } };
	dout.files = { { "OUTSIDE/tvdetect/" TVDETECT_FAMILY1_TABLE ".list",
			 "4321:9999 * \"outside the root\"\n" } };
	dout.links = { { "etc/tvdetect", "OUTSIDE/tvdetect" } };
	return v;
}

std::vector<std::string> names_in(const std::string &dir)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());

	while (const struct dirent *e = d ? readdir(d) : nullptr)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.emplace_back(e->d_name);
	if (d)
		closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

bool is_dir(const std::string &path)
{
	struct stat st;

	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every file under DIR, by its path there, with what it holds.
std::map<std::string, std::string> tree_of(const std::string &dir)
{
	std::map<std::string, std::string> tree;

	for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
		tree[e.path().string().substr(dir.size())] =
			e.is_regular_file() ? read_file(e.path().string())
					    : "(not a file)";
	return tree;
}

bool is_link(const std::string &path)
{
	struct stat st;

	return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// " -> TARGET" for a symbolic link, else "".
std::string link_text(const std::string &path)
{
	char target[4096];
	ssize_t n = readlink(path.c_str(), target, sizeof(target));

	return n > 0 ? " -> " + std::string(target, (size_t)n) : "";
}

// The tables' directory by name, and every listing whole (a link as
// such, never followed).
std::string etc_text(const std::string &root)
{
	std::string text =
		"-- " + std::string(in_root(TVDETECT_TABLE_DIR)) + ":";
	const std::string listings = root + TVDETECT_LISTING_DIR;
	const std::string recovery = root + TVDETECT_TABLE_DIR "/";

	for (const std::string &n : names_in(recovery)) {
		text += " ";
		text += n;
		text += link_text(recovery + n);
	}
	text += "\n";
	if (is_link(listings))
		return text + "-- " +
		       std::string(in_root(TVDETECT_LISTING_DIR)) +
		       link_text(listings) + "\n";
	if (!file_exists(listings))
		return text;
	if (!is_dir(listings))
		return text + "-- " +
		       std::string(in_root(TVDETECT_LISTING_DIR)) +
		       " (a file)\n" + read_file(listings);
	text += "-- " + std::string(in_root(TVDETECT_LISTING_DIR)) + "/\n";
	for (const std::string &n : names_in(listings)) {
		const std::string path =
			(std::filesystem::path(listings) / n).string();
		struct stat st;
		text += "-- " + std::string(in_root(TVDETECT_LISTING_DIR)) +
			"/";
		text += n;
		text += link_text(path);
		if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) &&
		    (st.st_mode & 07777) != 0644) {
			char buf[16];
			snprintf(buf, sizeof(buf), " (mode %04o)",
				 (unsigned)(st.st_mode & 07777));
			text += buf;
		}
		text += "\n";
		if (!is_link(path))
			text += read_file(path);
	}
	return text;
}

std::string result_text(const char *what, const ToolResult &r)
{
	return std::string("-- ") + what + ": status " +
	       std::to_string(r.status) + "\n" + r.out +
	       (r.err.empty() ? "" : "-- standard error\n" + r.err);
}

class AdoptTest : public testing::TestWithParam<AdoptCase>
{
      protected:
	void SetUp() override
	{
		root_ = scratch_.path();
	}
	ToolResult tool(const char *command, std::vector<std::string> args,
			long limit = -1) const
	{
		args.insert(args.begin(),
			    { command, "--root", root_, "--pci-ids",
			      import_fixtures + "/pci.ids" });
		return run_tool(args, "", limit);
	}
	// PATH as a case gives it: under the root, or OUTSIDE/... outside.
	std::string place(const std::string &path) const
	{
		if (path.compare(0, 8, "OUTSIDE/") == 0)
			return outside_.path() + path.substr(7);
		return root_ + "/" + path;
	}
	TempDir scratch_;
	TempDir outside_;
	std::string root_;
};

TEST_P(AdoptTest, SaysAndLeavesWhatIsExpected)
{
	const AdoptCase &c = GetParam();
	const std::string kernel = root_ + "/lib/modules/6.1.0-1-686/";
	std::vector<std::pair<std::string, std::string>> kept;

	if (c.other_owner && !system_root())
		GTEST_SKIP() << "not the system's root: no file of another "
				"user's";
	write_file(kernel + "modules.alias",
		   read_file(import_fixtures + "/modules.alias"));
	write_file(kernel + "modules.order", "");
	write_file(root_ + TVDETECT_TABLE_DIR "/.keep", "");
	unlink((root_ + TVDETECT_TABLE_DIR "/.keep").c_str());
	for (const auto &b : c.built) {
		write_file(root_ + "/listing", b.second);
		ToolResult r = run_tool(
			{ "build", root_ + "/listing", "-o", place(b.first) });
		ASSERT_EQ(r.status, 0) << b.first << ": " << r.err;
		unlink((root_ + "/listing").c_str());
	}
	for (const auto &f : c.files) {
		write_file(place(f.first), f.second);
		if (c.mode != 0) {
			ASSERT_EQ(chmod(place(f.first).c_str(), c.mode), 0);
		}
		if (c.other_owner) {
			ASSERT_EQ(chown(place(f.first).c_str(), 65534, 65534),
				  0);
		}
	}
	for (const std::string &d : c.dirs)
		ASSERT_EQ(mkdir((root_ + "/" + d).c_str(), 0755), 0) << d;
	for (const auto &l : c.links) {
		const std::string target =
			replace_all(l.second, "OUTSIDE", outside_.path());
		ASSERT_EQ(symlink(target.c_str(), place(l.first).c_str()), 0)
			<< l.first;
	}
	const auto outside = tree_of(outside_.path());
	if (c.tables_made) {
		ASSERT_EQ(tool("update", {}).status, 0);
	}
	for (const std::string &t : names_in(root_ + TVDETECT_TABLE_DIR))
		if (!is_dir(root_ + TVDETECT_TABLE_DIR "/" + t))
			kept.emplace_back(
				t,
				read_file(root_ + TVDETECT_TABLE_DIR "/" + t));

	ToolResult r = tool("adopt", c.args, c.file_size_limit);
	std::string text = result_text("adopt", r) + etc_text(root_);
	// Outside the root, nothing is read or written.
	EXPECT_EQ(text.find("outside the root"), std::string::npos) << text;
	EXPECT_EQ(tree_of(outside_.path()), outside);
	for (const auto &f : c.files) {
		struct stat st;
		if (c.other_owner && stat(place(f.first).c_str(), &st) == 0) {
			EXPECT_EQ(st.st_uid, 65534u) << f.first;
			EXPECT_EQ(st.st_gid, 65534u) << f.first;
		}
	}
	for (const auto &k : kept) {
		EXPECT_EQ(read_file(root_ + TVDETECT_TABLE_DIR "/" + k.first),
			  k.second)
			<< k.first << " changed";
	}
	// What update makes of the listings: the cards taken are in the
	// tables.
	if (r.status == 0 && file_exists(root_ + TVDETECT_LISTING_DIR)) {
		text += result_text("update", tool("update", {}));
		for (const std::string &n :
		     names_in(root_ + TVDETECT_LISTING_DIR)) {
			const std::string t = n.substr(0, n.find('.'));
			text += result_text(
				("dump " + t).c_str(),
				run_tool({ "dump",
					   root_ + TVDETECT_TABLE_DIR "/" +
						   t }));
		}
	}
	text = replace_all(text, outside_.path(), "OUTSIDE");
	EXPECT_EQ(replace_all(text, root_, "ROOT"),
		  read_file(fixtures + "/" + c.name + ".txt"));
}

INSTANTIATE_TEST_SUITE_P(Roots, AdoptTest, testing::ValuesIn(adopt_cases()),
			 [](const testing::TestParamInfo<AdoptCase> &info) {
				 return std::string(info.param.name);
			 });

} // namespace

} // namespace adopt_test
