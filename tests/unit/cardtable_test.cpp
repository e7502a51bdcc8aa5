// SPDX-License-Identifier: GPL-2.0-or-later
// The card table reader, on fixture tables.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "detect_module.h"
#include "fake_etc.h"
#include "fixture.h"

// Each test file's names are its own, in the unity build too.
namespace cardtable_test
{

namespace
{

struct TableCase {
	const char *name;
	std::string bytes;
	int ret;
	std::string out;
	int count; // records held afterwards
};

void PrintTo(const TableCase &c, std::ostream *os)
{
	*os << c.name;
}

std::vector<TableCase> table_cases()
{
	std::vector<Card> three = { dev::bt878_wintv, dev::cx23880_wintv,
				    dev::saa7133_asus };
	std::string partial =
		card_table(three, 5).substr(0, 68 + 332 * 2 + 100);
	return {
		{ "complete", card_table(three), 1, "all ok\nrev=3\n", 3 },
		{ "more_records_than_count", card_table(three, 2), 1,
		  "all ok\nrev=2\n", 2 },
		{ "trailing_bytes_ignored", card_table(three) + "junk", 1,
		  "all ok\nrev=3\n", 3 },
		// Only complete records that came from the file are held.
		{ "count_beyond_file", card_table(three, 1000), 1,
		  "all ok\nrev=3\n", 3 },
		{ "huge_count", card_table(three, 0x7fffffff), 1,
		  "all ok\nrev=3\n", 3 },
		{ "partial_last_record", partial, 1, "all ok\nrev=2\n", 2 },
		{ "count_zero", card_table(three, 0), -1, "", 0 },
		{ "count_negative", card_table(three, -1), -1, "", 0 },
		{ "empty_file", "", -1, "", 0 },
		{ "header_cut_short", card_table(three).substr(0, 67), -1, "",
		  0 },
		{ "header_only", card_table({}, 4), -1, "", 0 },
		{ "record_cut_short", card_table(three).substr(0, 68 + 331), -1,
		  "", 0 },
	};
}

class TableReader : public testing::TestWithParam<TableCase>
{
      protected:
	void TearDown() override
	{
		release_lists();
	}
};

TEST_P(TableReader, ReadsOnlyWhatTheFileHolds)
{
	const TableCase &c = GetParam();
	TempDir tmp;
	std::string path = tmp.path() + "/table";
	write_file(path, c.bytes);

	Capture cap;
	int ret = read_card_table(path.c_str());
	cap.stop();

	EXPECT_EQ(ret, c.ret);
	EXPECT_EQ(cap.out, c.out);
	EXPECT_EQ(cap.err, "");
	EXPECT_EQ(g_file_info_num, c.count);
	if (c.count == 0) {
		EXPECT_EQ(g_file_info, nullptr);
		return;
	}
	ASSERT_NE(g_file_info, nullptr);
	for (int i = 0; i < c.count; i++)
		EXPECT_EQ(memcmp(&g_file_info[i],
				 c.bytes.data() + 68 + 332 * (size_t)i, 332),
			  0)
			<< "record " << i;
	EXPECT_EQ(memcmp(&g_file_head, c.bytes.data(), 68), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableReader, testing::ValuesIn(table_cases()),
			 [](const testing::TestParamInfo<TableCase> &info) {
				 return std::string(info.param.name);
			 });

// Nothing of an earlier table survives a table that is refused or missing,
// and a list still held is released rather than leaked.
TEST(TableReaderSequence, NoCountOrBlockCarriesOver)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/good",
		   card_table({ dev::bt878_wintv, dev::cx23880_wintv }));
	write_file(dir + "/empty", "");
	write_file(dir + "/other", card_table({ dev::saa7133_asus }));
	const std::string refused[] = { dir + "/empty", dir + "/missing" };

	Capture cap;
	for (const std::string &p : refused) {
		ASSERT_EQ(read_card_table((dir + "/good").c_str()), 1);
		EXPECT_EQ(read_card_table(p.c_str()), -1) << p;
		EXPECT_EQ(g_file_info, nullptr) << p;
		EXPECT_EQ(g_file_info_num, 0) << p;
		EXPECT_EQ(match(), -1) << p;
	}
	// Two reads with no match between them: the second table replaces
	// the first, whose block is released (the leak checkers see it).
	ASSERT_EQ(read_card_table((dir + "/good").c_str()), 1);
	ASSERT_EQ(read_card_table((dir + "/other").c_str()), 1);
	cap.stop();
	ASSERT_EQ(g_file_info_num, 1);
	EXPECT_EQ(g_file_info[0].device, 0x7133);
	EXPECT_EQ(read_card_table(nullptr), -1);
	EXPECT_EQ(g_file_info, nullptr);
	release_lists();
}

// A sparse table whose header count the file reaches, 13,000,000 records
// of 332 bytes: over 4 GB, more than a size_t holds on i386. Such a table is
// refused there before anything is allocated or read; where a size_t holds
// it, the allocation fails under the limit set here. Either way nothing is
// held and the reader says nothing.
TEST(TableReaderSize, CountPastTheAddressSpaceIsRefused)
{
	const int32_t count = 13000000;
	const bool wide = sizeof(size_t) > 4;
#if defined(__SANITIZE_ADDRESS__)
	if (wide)
		GTEST_SKIP() << "the address sanitizer needs its address space";
#endif
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string path = dir + "/sparse", out = dir + "/out";
	write_file(path, card_table({ dev::bt878_wintv }, count));
	ASSERT_EQ(truncate(path.c_str(), 68 + (off_t)count * 332), 0);

	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		struct rlimit lim = { 512 << 20, 512 << 20 };
		if (wide)
			setrlimit(RLIMIT_AS, &lim);
		if (freopen(out.c_str(), "w", stdout) == nullptr)
			_exit(3);
		int ret = read_card_table(path.c_str());
		fflush(stdout);
		_exit(ret == -1 && g_file_info == nullptr &&
				      g_file_info_num == 0
			      ? 0
			      : 1);
	}
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "status " << st;
	EXPECT_EQ(read_file(out), "");
	unlink(path.c_str());
}

} // namespace

} // namespace cardtable_test
