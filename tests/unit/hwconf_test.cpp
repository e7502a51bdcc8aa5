// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware list reader, on fixture files.
#include <gtest/gtest.h>

#include <stdio_ext.h>

#include <ostream>

#include <array>
#include <climits>
#include <cstdlib>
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
