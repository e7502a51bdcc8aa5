// SPDX-License-Identifier: GPL-2.0-or-later
// The readers size their blocks from the file's size before they read it.
// A file that grows in between (the system rewrites the hardware list while
// tvdetect runs, say) must never make them store past the block.
//
// The test binary defines stat and fstat itself, so the readers, linked in
// statically, call these: each takes the real status, then, when armed,
// appends to the file before the reader goes on. Under AddressSanitizer any
// write past a block is a failure of its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "checktv.h"
#include "detect_module.h"
#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"

namespace
{

// What the next stat or fstat appends, and to which file.
std::string grow_path;
std::string grow_bytes;

void grow_now(void)
{
	FILE *fp;

	if (grow_path.empty())
		return;
	fp = fopen(grow_path.c_str(), "a");
	if (fp != NULL) {
		fwrite(grow_bytes.data(), 1, grow_bytes.size(), fp);
		fclose(fp);
	}
	grow_path.clear();
}

void arm(const std::string &path, const std::string &bytes)
{
	grow_path = path;
	grow_bytes = bytes;
}

} // namespace

// Declared with the C library's own names (stat64 and fstat64 on i386 with
// 64-bit file offsets), so that these replace the library's for the readers.
extern "C" int stat(const char *path, struct stat *st)
{
	int ret = fstatat(AT_FDCWD, path, st, 0);

	grow_now();
	return ret;
}

extern "C" int fstat(int fd, struct stat *st)
{
	int ret = fstatat(fd, "", st, AT_EMPTY_PATH);

	grow_now();
	return ret;
}

namespace
{

const std::string smallest = "vendorId\ndeviceId\nsubVendorId\nsubDeviceId\n";

std::string times(const std::string &s, size_t n)
{
	std::string out;

	for (size_t i = 0; i < n; i++)
		out += s;
	return out;
}

struct GrowCase {
	const char *name;
	std::string before; // the file when its size is taken
	std::string added; // appended right after
	int count; // entries the reader keeps
};

void PrintTo(const GrowCase &c, std::ostream *os)
{
	*os << c.name;
}

std::string wintv = id_lines("109e", "036e", "0070", "13eb");

std::vector<GrowCase> grow_cases()
{
	std::string desktop = desktop_hwconf();
	// Room is one entry per 38 bytes of the size taken, rounded up.
	int desktop_room = (int)((desktop.size() + 37) / 38);

	return {
		// 38 bytes and no entry yet: room for one.
		{ "room_for_one", std::string(37, '#') + "\n", times(wintv, 50),
		  1 },
		{ "smallest_entry_then_more", smallest, times(smallest, 1000),
		  2 },
		{ "realistic_file_doubles_many_times", desktop,
		  times(smallest, (size_t)desktop_room * 20), desktop_room },
		// Growth that stays within the room is read as usual.
		{ "growth_within_room", desktop, wintv, 6 },
		{ "no_growth", desktop, "", 5 },
	};
}

class Growing : public testing::TestWithParam<GrowCase>
{
};

TEST_P(Growing, HardwareListStaysInItsBlock)
{
	const GrowCase &c = GetParam();
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string path = dir + "/hwconf";
	std::string err =
		"filesize num= " + std::to_string(c.before.size()) + "\n";
	int ret;

	for (int i = 1; i <= c.count; i++)
		err += "g_hw_info_num=" + std::to_string(i) + "\n";
	write_file(path, c.before);
	arm(path, c.added);
	{
		Capture cap;
		ret = parse_hw_conf(path.c_str());
		cap.stop();
		EXPECT_EQ(cap.err, err);
	}
	EXPECT_EQ(ret, 1);
	// The file did grow, so the bound was the reader's doing.
	EXPECT_EQ(read_file(path).size(), c.before.size() + c.added.size());
	ASSERT_EQ(g_hw_info_num, c.count);
	EXPECT_LE((size_t)g_hw_info_num, (c.before.size() + 37) / 38);
	release_lists();
}

INSTANTIATE_TEST_SUITE_P(Cases, Growing, testing::ValuesIn(grow_cases()),
			 [](const testing::TestParamInfo<GrowCase> &i) {
				 return std::string(i.param.name);
			 });

// The card table reader sizes its block from the file's status taken after
// the header: records that arrive later are not read, whatever the header
// announces.
TEST(GrowingTable, RecordsAddedAfterTheSizeAreNotRead)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string path = dir + "/" TVDETECT_FAMILY0_TABLE;
	std::vector<Card> cards = { dev::bt878_wintv, dev::cx23880_wintv };
	std::string more;
	int ret;

	for (int i = 0; i < 100; i++)
		more += card_record(dev::saa7133_asus);
	// The header announces all 102 records; two are there when the size
	// is taken.
	write_file(path, card_table(cards, 102));
	arm(path, more);
	{
		Capture cap;
		ret = read_card_table(path.c_str());
		cap.stop();
		EXPECT_EQ(cap.out, "all ok\nrev=2\n");
	}
	EXPECT_EQ(ret, 1);
	EXPECT_EQ(read_file(path).size(), 68u + 102u * 332u);
	ASSERT_EQ(g_file_info_num, 2);
	ASSERT_NE(g_file_info, nullptr);
	EXPECT_EQ(g_file_info[1].vendor, dev::cx23880_wintv.vendor);
	release_lists();
}

} // namespace
