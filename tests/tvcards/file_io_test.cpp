// SPDX-License-Identifier: GPL-2.0-or-later
// Replacing files from the inside: a temporary file is renamed over its
// target or leaves nothing behind, however its scope is left, and a set of
// files changes as one or is put back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "detect_module.h"
#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "shared/file_io.h"
#include "shared/temp_file.h"

// Each test file's names are its own, in the unity build too.
namespace file_io_test
{

using namespace tvcards;

namespace
{

using Entries = std::map<std::string, std::string>;

const Entries old_table = { { "table", "old" } };

TEST(TempFile, CommittedReplacesItsTarget)
{
	const TempDir scratch;
	const std::string &dir = scratch.path();
	const std::string target = dir + "/table";
	Error err;
	struct stat st;

	write_file(target, "old");
	{
		TempFile t;
		ASSERT_FALSE(err = t.write(target, "new bytes")) << err.text();
		// Beside the target, which is untouched until the rename.
		EXPECT_EQ(dir_of(t.path()), dir);
		EXPECT_EQ(dir_entries(dir).size(), 2U);
		EXPECT_EQ(read_file(target), "old");
		ASSERT_EQ(t.commit(), 0);
		EXPECT_EQ(t.path(), "");
	}
	EXPECT_EQ(dir_entries(dir), (Entries{ { "table", "new bytes" } }));
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0644U);
}

// Every way of letting a written file go without committing it: the target
// keeps its bytes and the temporary file is gone.
TEST(TempFile, UncommittedLeavesNoFile)
{
	const struct {
		const char *name;
		std::function<void(const std::string &target)> let_go;
	} cases[] = {
		{ "scope_ends",
		  [](const std::string &target) {
			  TempFile t;
			  ASSERT_FALSE(t.write(target, "new"));
		  } },
		{ "exception_leaves_scope",
		  [](const std::string &target) {
			  try {
				  TempFile t;
				  Error err = t.write(target, "new");
				  if (!err)
					  throw std::runtime_error("thrown");
				  ADD_FAILURE() << err.text();
			  } catch (const std::runtime_error &) {
			  }
		  } },
		{ "discarded",
		  [](const std::string &target) {
			  TempFile t;
			  ASSERT_FALSE(t.write(target, "new"));
			  t.discard();
			  EXPECT_EQ(t.path(), "");
			  EXPECT_EQ(dir_entries(dir_of(target)), old_table);
			  // Nothing held: nothing to rename.
			  EXPECT_EQ(t.commit(), EINVAL);
		  } },
		{ "written_twice",
		  [](const std::string &target) {
			  TempFile t;
			  ASSERT_FALSE(t.write(target, "first"));
			  ASSERT_FALSE(t.write(target, "second"));
			  // The first file went when the second was made.
			  EXPECT_EQ(dir_entries(dir_of(target)).size(), 2U);
			  EXPECT_EQ(read_file(t.path()), "second");
		  } },
	};
	for (const auto &c : cases) {
		const TempDir scratch;
		const std::string &dir = scratch.path();
		const std::string target = dir + "/table";
		write_file(target, "old");
		c.let_go(target);
		EXPECT_EQ(dir_entries(dir), old_table) << c.name;
	}
}

// A rename that fails (a directory with files in it cannot be replaced by
// a file) leaves the target as it was and no temporary file.
TEST(TempFile, FailedCommitLeavesTargetAndNoFile)
{
	const TempDir scratch;
	const std::string &dir = scratch.path();
	const std::string target = dir + "/table";
	TempFile t;

	write_file(target + "/kept", "x");
	ASSERT_FALSE(t.write(target, "new"));
	EXPECT_EQ(t.commit(), EISDIR);
	EXPECT_EQ(t.path(), "");
	EXPECT_EQ(dir_entries(dir), (Entries{ { "table", "(directory)" } }));
	EXPECT_EQ(dir_entries(target), (Entries{ { "kept", "x" } }));
}

TEST(TempFile, NoDirectoryNoFile)
{
	const TempDir scratch;
	const std::string dir = scratch.path() + "/missing";
	TempFile t;

	Error err = t.write(dir + "/table", "new");
	EXPECT_EQ(err.text(), "no temporary file can be made in " + dir +
				      ": No such file or directory");
	EXPECT_EQ(t.path(), "");
}

// Files of one set are renamed in one directory, which one sync makes
// last: a set across two is refused before anything is written.
TEST(ReplaceFiles, RefusesTwoDirectories)
{
	const TempDir scratch;
	const std::string &top = scratch.path();
	const std::string a = top + "/a/" TVDETECT_FAMILY0_TABLE,
			  b = top + "/b/" TVDETECT_FAMILY1_TABLE;
	std::vector<FileChange> set(2);
	Replacement r;

	write_file(a, "old a");
	write_file(b, "old b");
	set[0].path = a;
	set[0].bytes = "new a";
	set[1].path = b;
	set[1].bytes = "new b";
	EXPECT_EQ(replace_files(set, r).text(),
		  b + ": cannot write: not in the same directory as " + a);
	EXPECT_EQ(r.failed, 1U);
	EXPECT_TRUE(r.left.empty());
	EXPECT_EQ(dir_entries(top + "/a"),
		  (Entries{ { TVDETECT_FAMILY0_TABLE, "old a" } }));
	EXPECT_EQ(dir_entries(top + "/b"),
		  (Entries{ { TVDETECT_FAMILY1_TABLE, "old b" } }));
}

TEST(ReplaceFiles, OneDirectoryChangesTogether)
{
	const TempDir scratch;
	const std::string &dir = scratch.path();
	const std::vector<std::string> names = { TVDETECT_FAMILY0_TABLE,
						 TVDETECT_FAMILY1_TABLE,
						 TVDETECT_FAMILY2_TABLE };
	std::vector<FileChange> set(3);
	Replacement r;

	write_file(dir + "/" TVDETECT_FAMILY0_TABLE, "old");
	for (size_t i = 0; i < set.size(); i++) {
		set[i].path = dir + "/" + names[i];
		set[i].bytes = "new " + names[i];
	}
	set[0].before = Before::held;
	set[0].old = "old";
	set[1].before = Before::absent;
	Error err = replace_files(set, r);
	ASSERT_FALSE(err) << err.text();
	EXPECT_EQ(r.unsynced, "");
	EXPECT_EQ(dir_entries(dir),
		  (Entries{ { TVDETECT_FAMILY0_TABLE,
			      "new " TVDETECT_FAMILY0_TABLE },
			    { TVDETECT_FAMILY1_TABLE,
			      "new " TVDETECT_FAMILY1_TABLE },
			    { TVDETECT_FAMILY2_TABLE,
			      "new " TVDETECT_FAMILY2_TABLE } }));
}

// When the second rename fails, the first file is put back as its Before
// says, and what each file is left as is told when that is not as it was;
// no temporary file is left either way.
TEST(ReplaceFiles, FailedRenamePutsBackAsBeforeSays)
{
	const struct {
		Before before;
		bool there; // a file at the first path before
		const char *after; // its bytes after; nullptr: no file
		const char *left; // what the first is told left as
	} cases[] = {
		{ Before::held, true, "old", nullptr },
		{ Before::absent, false, nullptr, nullptr },
		{ Before::unknown, true, "new",
		  "left new (what it held is not known)" },
	};
	for (const auto &c : cases) {
		const TempDir scratch;
		const std::string &dir = scratch.path();
		const std::string first = dir + "/" TVDETECT_FAMILY0_TABLE;
		// A directory with a file in it: no file is renamed over it.
		const std::string second = dir + "/" TVDETECT_FAMILY1_TABLE;
		std::vector<FileChange> set(2);
		Replacement r;
		Entries left = { { TVDETECT_FAMILY1_TABLE, "(directory)" } };

		if (c.there)
			write_file(first, "old");
		write_file(second + "/kept", "x");
		set[0].path = first;
		set[0].bytes = "new";
		set[0].before = c.before;
		if (c.before == Before::held)
			set[0].old = "old";
		set[1].path = second;
		set[1].bytes = "new";
		set[1].before = Before::absent;
		const int n = (int)c.before;
		EXPECT_EQ(replace_files(set, r).text(),
			  second + ": cannot write: " + strerror(EISDIR))
			<< n;
		EXPECT_EQ(r.failed, 1U) << n;
		std::vector<std::string> told;
		if (c.left != nullptr)
			told = { first + ": " + c.left, second + ": left old" };
		EXPECT_EQ(r.left, told) << n;
		if (c.after != nullptr)
			left[TVDETECT_FAMILY0_TABLE] = c.after;
		EXPECT_EQ(dir_entries(dir), left) << n;
		EXPECT_EQ(dir_entries(second), (Entries{ { "kept", "x" } }))
			<< n;
	}
}

// Every reader that opens a file by name, given what is not a regular
// file: refused at once, never waited on (a FIFO with no writer) nor read
// (a device). A directory is as tvdetect's readers meet it: the hardware
// list reads as no entry, a table is refused. Any regular file is read.
TEST(Readers, OnlyRegularFilesAreRead)
{
	const TempDir scratch;
	const std::string &dir = scratch.path();
	const std::string fifo = dir + "/fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	write_file(dir + "/hwconf", desktop_hwconf());
	write_file(dir + "/table", card_table({ dev::bt878_wintv }));
	const struct {
		std::string path;
		const char *whole_err; // what read_whole_file says; null: read
		int hw, table; // what the readers return
	} cases[] = {
		{ fifo, "not a regular file", -1, -1 },
		{ "/dev/null", "not a regular file", -1, -1 },
		{ dir, "Is a directory", 1, -1 },
		{ dir + "/hwconf", nullptr, 1, 1 },
		{ dir + "/table", nullptr, 1, 1 },
	};
	for (const auto &c : cases) {
		std::string bytes = "left over";
		const Error err = read_whole_file(c.path, bytes);
		EXPECT_EQ(!err, c.whole_err == nullptr) << c.path;
		if (c.whole_err != nullptr) {
			EXPECT_EQ(err.text(), c.path + ": " + c.whole_err)
				<< c.path;
			EXPECT_EQ(bytes, "") << c.path;
		}
		// Each reader closes the file it is given.
		const int hw_fd = open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
		ASSERT_GE(hw_fd, 0) << c.path;
		const int hw = read_hw_list_fd(hw_fd);
		EXPECT_EQ(fcntl(hw_fd, F_GETFD), -1) << c.path;
		const int table_fd =
			open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
		ASSERT_GE(table_fd, 0) << c.path;
		const int table = read_card_table_fd(table_fd);
		EXPECT_EQ(fcntl(table_fd, F_GETFD), -1) << c.path;
		EXPECT_EQ(hw, c.hw) << c.path;
		EXPECT_EQ(table, c.table) << c.path;
		release_lists();
	}
}

} // namespace

} // namespace file_io_test
