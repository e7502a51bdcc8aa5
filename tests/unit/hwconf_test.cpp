// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware list reader, on fixture files.
#include <gtest/gtest.h>

#include <stdio_ext.h>

#include <ostream>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "checktv.h"
#include "fake_etc.h"
#include "fixture.h"
#include "hwconf_cases.h"
#include "progress.h"

// Each test file's names are its own, in the unity build too.
namespace hwconf_test
{

namespace
{

using Ids = HwIds;

const Ids &wintv = wintv_ids;
const std::string &group = wintv_group;
const std::string other = id_lines("8086", "293e", "1043", "829f");

std::string repeat(char c, size_t n)
{
	return std::string(n, c);
}

class Reader : public testing::TestWithParam<HwconfCase>
{
      protected:
	void TearDown() override
	{
		release_lists();
	}
};

void expect_entries(const std::string &text, const std::vector<Ids> &entries)
{
	TempDir tmp;
	std::string path = tmp.path() + "/hwconf";
	write_file(path, text);

	Capture cap;
	int ret = parse_hw_conf(path.c_str());
	cap.stop();

	ASSERT_EQ(ret, 1);
	ASSERT_EQ(g_hw_info_num, (int)entries.size());
	for (size_t i = 0; i < entries.size(); i++) {
		const HWCONFINFO &e = g_hw_info[i];
		EXPECT_EQ((Ids{ e.vendor, e.device, e.subvendor, e.subdevice }),
			  entries[i])
			<< "entry " << i;
	}
	std::string err = "filesize num= " + std::to_string(text.size()) + "\n";
	for (size_t i = 1; i <= entries.size(); i++)
		err += "g_hw_info_num=" + std::to_string(i) + "\n";
	EXPECT_EQ(cap.err, err);
	EXPECT_EQ(cap.out, "");
}

TEST_P(Reader, Entries)
{
	expect_entries(GetParam().text, GetParam().entries);
}

TEST_P(Reader, EntriesWithALongLineAfter)
{
	expect_entries(with_long_line_after(GetParam().text),
		       GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(Cases, Reader, testing::ValuesIn(hwconf_cases()),
			 [](const testing::TestParamInfo<HwconfCase> &info) {
				 return std::string(info.param.name);
			 });

// The groups the reader's iterator finds in TEXT, one string each:
// "entry LINE IDS" or "dropped LINE at BROKEN_AT KEY" (at 0: the end of
// the file), IDS as four hexadecimal numbers; the entries' identifiers also
// in ENTRIES when given.
std::vector<std::string> groups_of(const std::string &text, int count_lines,
				   std::vector<Ids> *entries = nullptr)
{
	static HWCONFREADER reader;
	std::vector<std::string> got;
	HWCONFGROUP g;
	char ids[64];

	FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
	if (fp == nullptr) {
		ADD_FAILURE() << "fmemopen: " << strerror(errno);
		return got;
	}
	start_hw_conf(&reader, fp, count_lines);
	while (next_hw_conf_group(&reader, &g) > 0) {
		if (g.keys == HW_KEY_NUM) {
			snprintf(ids, sizeof(ids), "%x:%x:%x:%x",
				 (unsigned)g.vendor, (unsigned)g.device,
				 (unsigned)g.subvendor, (unsigned)g.subdevice);
			got.push_back("entry " + std::to_string(g.line) + " " +
				      ids);
			if (entries != nullptr)
				entries->push_back({ g.vendor, g.device,
						     g.subvendor,
						     g.subdevice });
		} else {
			EXPECT_GT(g.keys, 0);
			EXPECT_LT(g.keys, HW_KEY_NUM);
			got.push_back("dropped " + std::to_string(g.line) +
				      " at " + std::to_string(g.broken_at) +
				      " " + hw_conf_key[g.keys]);
		}
	}
	EXPECT_EQ(reader.failed, 0);
	// The end stays the end.
	EXPECT_EQ(next_hw_conf_group(&reader, &g), 0);
	fclose(fp);
	return got;
}

// The same groups with the lines left uncounted (0): counting them only
// numbers the lines.
std::vector<std::string> uncounted(std::vector<std::string> groups)
{
	for (std::string &g : groups) {
		size_t at = g.find(' ');
		size_t end = g.find(' ', at + 1);
		g.replace(at + 1, end - at - 1, "0");
		at = g.find(" at ");
		if (at != std::string::npos) {
			end = g.find(' ', at + 4);
			g.replace(at + 4, end - at - 4, "0");
		}
	}
	return groups;
}

// The iterator, lines counted or not, comes to the entries of the case.
TEST_P(Reader, GroupsMakeTheEntries)
{
	for (const std::string &text :
	     { GetParam().text, with_long_line_after(GetParam().text) }) {
		std::vector<Ids> entries;
		std::vector<std::string> counted = groups_of(text, 1, &entries);
		EXPECT_EQ(entries, GetParam().entries);
		EXPECT_EQ(groups_of(text, 0), uncounted(counted));
	}
}

struct LinesCase {
	const char *name;
	std::string text;
	std::vector<std::string> groups;
};

void PrintTo(const LinesCase &c, std::ostream *os)
{
	*os << c.name;
}

std::vector<LinesCase> lines_cases()
{
	const std::string wintv_entry = "109e:36e:70:13eb";
	std::string no_lf = group;
	no_lf.pop_back();

	return {
		{ "entries_and_dropped_groups",
		  "-\nclass: VIDEO\n" +
			  id_lines("10de", "0402", "1458", "344c") +
			  "-\nvendorId: 109e\ndeviceId: 036e\n"
			  "desc: \"in the way\"\n" +
			  group + "vendorId: 1131\n",
		  { "entry 3 10de:402:1458:344c", "dropped 8 at 10 subVendorId",
		    "entry 11 " + wintv_entry, "dropped 15 at 0 deviceId" } },
		{ "group_on_the_first_line",
		  group,
		  { "entry 1 " + wintv_entry } },
		// The line that breaks a group starts the next.
		{ "vendor_line_breaks_and_starts",
		  "vendorId: 1\n" + group,
		  { "dropped 1 at 2 deviceId", "entry 2 " + wintv_entry } },
		{ "vendor_line_three_times",
		  "vendorId: 1\nvendorId: 2\n" + group,
		  { "dropped 1 at 2 deviceId", "dropped 2 at 3 deviceId",
		    "entry 3 " + wintv_entry } },
		// A long line is one line, its tail passed over.
		{ "after_a_long_line",
		  "#" + repeat('x', 300) + "vendorId: 1\n" + group,
		  { "entry 2 " + wintv_entry } },
		{ "long_line_breaks_a_group",
		  "vendorId: 1\ndeviceId: 2\n" + repeat('y', 600) + "\n" +
			  group,
		  { "dropped 1 at 3 subVendorId", "entry 4 " + wintv_entry } },
		// A long key line is a line of the group; the one after it is
		// the next line.
		{ "line_after_a_long_key_line_breaks",
		  "vendorId: 1" + repeat(' ', 300) + "\n# x\n" + group,
		  { "dropped 1 at 2 deviceId", "entry 3 " + wintv_entry } },
		{ "line_after_a_long_device_line_breaks",
		  "vendorId: 1\ndeviceId: 2" + repeat(' ', 300) + "\n# x\n" +
			  group,
		  { "dropped 1 at 3 subVendorId", "entry 4 " + wintv_entry } },
		{ "end_inside_a_group_without_line_feed",
		  group + "vendorId: 1\ndeviceId: 2",
		  { "entry 1 " + wintv_entry, "dropped 5 at 0 subVendorId" } },
		{ "last_line_without_line_feed",
		  "#\n" + no_lf,
		  { "entry 2 " + wintv_entry } },
		{ "zero_byte_lines_count",
		  std::string("\0\n\0vendorId: 1\n", 15) + group,
		  { "entry 3 " + wintv_entry } },
		{ "carriage_return_ends_no_line",
		  "\r\r\n" + group,
		  { "entry 2 " + wintv_entry } },
		{ "empty_lines",
		  "\n\n\n" + group + "\n\n" + group,
		  { "entry 4 " + wintv_entry, "entry 10 " + wintv_entry } },
		{ "no_group", "-\nclass: OTHER\n", {} },
	};
}

class ReaderLines : public testing::TestWithParam<LinesCase>
{
};

TEST_P(ReaderLines, LinesOfEntriesAndDroppedGroups)
{
	EXPECT_EQ(groups_of(GetParam().text, 1), GetParam().groups);
	EXPECT_EQ(groups_of(GetParam().text, 0), uncounted(GetParam().groups));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderLines, testing::ValuesIn(lines_cases()),
			 [](const testing::TestParamInfo<LinesCase> &info) {
				 return std::string(info.param.name);
			 });

// Lines are counted across the reader's blocks: a stretch of lines of every
// kind (long ones, short ones, whole and broken groups, a long key line) is
// put at many places around the first block's edge, so that the edge falls
// in each of them, whichever way the reader takes it.
TEST(ReaderLines, CountedAcrossBlocks)
{
	const std::string stretch =
		"#" + repeat('s', 300) + "\n# a\n" + group +
		"vendorId: 1\ndeviceId: 2\n# broken\n" +
		[] {
			std::string short_lines;
			for (int i = 0; i < 20; i++)
				short_lines += "#" + repeat('t', 28) + "\n";
			return short_lines;
		}() +
		group + "vendorId: 5" + repeat(' ', 400) + "\n" +
		group.substr(group.find('\n') + 1);
	// Each group of the stretch: how it is shown, the number of its first
	// line within the stretch and, when dropped, of the line that broke it.
	const struct {
		const char *what;
		int line, broken_at;
	} in_stretch[] = {
		{ "entry %d 109e:36e:70:13eb", 3, 0 },
		{ "dropped %d at %d subVendorId", 7, 9 },
		{ "entry %d 109e:36e:70:13eb", 30, 0 },
		{ "entry %d ffffffff:36e:70:13eb", 34, 0 },
	};
	const size_t block = HW_READ_BLOCK;
	char shown[64];

	for (size_t start = block - stretch.size() - 40; start < block + 40;
	     start += 11) {
		std::string text;
		int lines = 0;
		while (text.size() + 200 <= start) {
			text += "#" + repeat('f', 98) + "\n";
			lines++;
		}
		text += "#" + repeat('f', start - text.size() - 2) + "\n";
		lines++;
		std::vector<std::string> want;
		for (const auto &g : in_stretch) {
			snprintf(shown, sizeof(shown), g.what, lines + g.line,
				 lines + g.broken_at);
			want.push_back(shown);
		}
		EXPECT_EQ(groups_of(text + stretch, 1), want)
			<< "stretch at " << start;
	}
}

// The reader takes the file in blocks of 256 KiB: a long line that runs
// over a block's end is still one line, whose tail is never taken for a
// line of its own. The line is put at many places around the first edge.
TEST(Reader, LongLineAcrossBlockEdge)
{
	const size_t block = (size_t)256 << 10;
	const std::string tail_group = "vendorId: 1111\ndeviceId: 2222\n"
				       "subVendorId: 0\nsubDeviceId: 0\n";
	TempDir tmp;
	std::string path = tmp.path() + "/hwconf";
	for (size_t start = block - 600; start < block + 40; start += 13) {
		std::string text;
		while (text.size() + 200 <= start)
			text += "#" + repeat('f', 98) + "\n";
		text += "#" + repeat('f', start - text.size() - 2) + "\n";
		text += repeat('y', 255);
		text += tail_group;
		text += group;
		write_file(path, text);

		Capture cap;
		ASSERT_EQ(parse_hw_conf(path.c_str()), 1);
		cap.stop();
		ASSERT_EQ(g_hw_info_num, 1) << "line at " << start;
		const HWCONFINFO &e = g_hw_info[0];
		EXPECT_EQ((Ids{ e.vendor, e.device, e.subvendor, e.subdevice }),
			  wintv)
			<< "line at " << start;
	}
	release_lists();
}

TEST(ReaderFailure, NothingToReadLeavesListAndSaysNothing)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/empty", "");
	write_file(dir + "/good", group);
	ASSERT_EQ(parse_hw_conf((dir + "/good").c_str()), 1);
	PHWCONFINFO kept = g_hw_info;

	const std::string paths[] = { dir + "/missing", dir + "/empty",
				      dir + "/missing/hwconf" };
	for (const std::string &p : paths) {
		Capture cap;
		EXPECT_EQ(parse_hw_conf(p.c_str()), -1) << p;
		cap.stop();
		EXPECT_EQ(cap.err, "") << p;
		EXPECT_EQ(g_hw_info, kept) << p;
		EXPECT_EQ(g_hw_info_num, 1) << p;
	}
	EXPECT_EQ(parse_hw_conf(nullptr), -1);
	release_lists();
}

TEST(ReaderFailure, UnreadableFileIsRefused)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root reads any file";
	TempDir tmp;
	std::string path = tmp.path() + "/hwconf";
	write_file(path, group);
	chmod(path.c_str(), 0);
	EXPECT_EQ(parse_hw_conf(path.c_str()), -1);
	EXPECT_EQ(g_hw_info_num, 0);
}

TEST(Reader, SecondCallReplacesList)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/none", "bus: PCI\n");
	write_file(dir + "/one", other);
	Capture cap;
	ASSERT_EQ(parse_hw_conf((dir + "/none").c_str()), 1);
	EXPECT_EQ(g_hw_info_num, 0);
	ASSERT_EQ(parse_hw_conf((dir + "/one").c_str()), 1);
	cap.stop();
	ASSERT_EQ(g_hw_info_num, 1);
	EXPECT_EQ(g_hw_info[0].device, 0x293e);
	release_lists();
}

// The reader's block is kept from one call to the next; what a shorter file
// leaves of the longer one's bytes after its end is not read as its own.
TEST(Reader, ShorterFileReadsOnlyItsOwnBytes)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string cut = group.substr(0, group.size() - 3);
	write_file(dir + "/long", group);
	write_file(dir + "/short", cut);
	Capture cap;
	ASSERT_EQ(parse_hw_conf((dir + "/long").c_str()), 1);
	ASSERT_EQ(parse_hw_conf((dir + "/short").c_str()), 1);
	cap.stop();
	ASSERT_EQ(g_hw_info_num, 1);
	EXPECT_EQ(g_hw_info[0].subdevice, 0x13);
	release_lists();
}

TEST(FileSize, SizesAndFailures)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/f", "12345");
	symlink("f", (dir + "/link").c_str());
	EXPECT_EQ(get_file_size((dir + "/f").c_str()), 5);
	EXPECT_EQ(get_file_size((dir + "/link").c_str()), 5);
	EXPECT_EQ(get_file_size((dir + "/missing").c_str()), 0);
	EXPECT_EQ(get_file_size(nullptr), 0);
}

// A size beyond 32 bits is held as the largest one, never wrapped into a
// small or negative size; where the list for it cannot be sized (i386), the
// reader refuses it as a failed allocation.
TEST(FileSize, HugeFile)
{
	TempDir tmp;
	std::string path = tmp.path() + "/huge";
	write_file(path, "");
	ASSERT_EQ(truncate(path.c_str(), 3LL << 30), 0);
	EXPECT_EQ(get_file_size(path.c_str()), INT_MAX);
	if (sizeof(void *) == 4) {
		Capture cap;
		EXPECT_EQ(parse_hw_conf(path.c_str()), -1);
		cap.stop();
		EXPECT_EQ(cap.err, "Malloc error!\n");
		EXPECT_EQ(g_hw_info, nullptr);
		EXPECT_EQ(g_hw_info_num, 0);
	}
	unlink(path.c_str());
}

#if defined(__SANITIZE_ADDRESS__)
#define TVDETECT_NO_ADDRESS_LIMIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TVDETECT_NO_ADDRESS_LIMIT 1
#endif
#endif

// With no memory for the list: the message, -1 and an empty list.
TEST(ReaderFailure, NoMemoryForTheList)
{
#ifdef TVDETECT_NO_ADDRESS_LIMIT
	GTEST_SKIP() << "the address sanitizer needs its address space";
#endif
	TempDir tmp;
	std::string path = tmp.path() + "/big";
	write_file(path, group);
	// 400 MB of file needs room for over 10 million entries.
	ASSERT_EQ(truncate(path.c_str(), 400LL << 20), 0);
	std::string err_path = path + ".err";

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		struct rlimit lim = { 256 << 20, 256 << 20 };
		setrlimit(RLIMIT_AS, &lim);
		if (freopen(err_path.c_str(), "w", stderr) == nullptr)
			_exit(3);
		setvbuf(stderr, nullptr, _IONBF, 0);
		g_report = tvdetect_progress; // as tvdetect's run prints
		int ret = parse_hw_conf(path.c_str());
		_exit(ret == -1 && g_hw_info == nullptr && g_hw_info_num == 0
			      ? 0
			      : 1);
	}
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
	EXPECT_EQ(read_file(err_path), "Malloc error!\n");
	unlink(path.c_str());
}

// The reader writes its lines through the caller's standard error as the
// caller set it up: its buffering is the same afterwards.
TEST(HwconfReaderStream, CallersStderrKeepsItsBuffer)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string path = dir + "/hwconf", err_path = dir + "/err";
	write_file(path, group);

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		static char buf[4096];
		if (freopen(err_path.c_str(), "w", stderr) == nullptr ||
		    setvbuf(stderr, buf, _IOFBF, sizeof(buf)) != 0)
			_exit(3);
		g_report = tvdetect_progress;
		int ret = parse_hw_conf(path.c_str());
		bool kept = __fbufsize(stderr) == sizeof(buf) &&
			    __flbf(stderr) == 0;
		fflush(stderr);
		_exit(ret == 1 && kept ? 0 : 1);
	}
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
	EXPECT_EQ(read_file(err_path).rfind("filesize num= ", 0), 0u);
}

} // namespace

} // namespace hwconf_test
