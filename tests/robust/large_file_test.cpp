// SPDX-License-Identifier: GPL-2.0-or-later
// The reader takes its lines from large blocks of the file. Files much
// larger than a block, with lines of every kind lying across the blocks'
// edges (long lines longer than a whole block included), must give exactly
// the entries that the plain line-by-line model gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture.h"
#include "checktv.h"
#include "fake_etc.h"
#include "fixture.h"
#include "reference.h"

// Each test file's names are its own, in the unity build too.
namespace large_file_test
{

namespace
{

struct Lcg {
	uint32_t state;
	uint32_t next(uint32_t n)
	{
		state = state * 1103515245u + 12345u;
		return (state >> 8) % n;
	}
};

const char *const keys[4] = { "vendorId", "deviceId", "subVendorId",
			      "subDeviceId" };

std::string value_text(Lcg *g)
{
	static const char digits[] = "0123456789abcdefABCDEF";
	std::string v;
	size_t n = 1 + g->next(g->next(8) == 0 ? 12 : 5);

	for (size_t i = 0; i < n; i++)
		v += digits[g->next(sizeof(digits) - 1)];
	switch (g->next(12)) {
	case 0:
		v += "\r";
		break;
	case 1:
		v.insert(v.size() / 2, ".");
		break;
	case 2:
		v += "p3";
		break;
	case 3:
		v += "   ";
		break;
	default:
		break;
	}
	return v;
}

std::string key_line(Lcg *g, int k)
{
	std::string line(g->next(8) == 0 ? g->next(4) : 0, ' ');

	line += keys[k];
	if (g->next(30) != 0)
		line += std::string(":") + std::string(g->next(3), ' ') +
			value_text(g);
	return line + "\n";
}

// Mostly device blocks, some of them faulty, mixed with every kind of line
// that the line rule treats specially.
std::string make_file(uint32_t seed, size_t size)
{
	Lcg g = { seed };
	std::string f;

	while (f.size() < size) {
		uint32_t kind = g.next(100);

		if (kind < 80) {
			f += "-\nclass: NETWORK\nbus: PCI\ndesc: \"Intel "
			     "Corporation|82540EM Gigabit Ethernet\"\n";
			for (int k = 0; k < 4; k++)
				// Now and then the wrong key, which breaks
				// the group.
				f += key_line(&g, g.next(25) == 0
							  ? (int)g.next(4)
							  : k);
			f += "pciType: 1\npcibus:  2\n";
		} else if (kind < 90) {
			// Long lines, some that start like a key line.
			std::string line =
				g.next(2) ? "vendorId: 109e" : "desc: \"";
			line += std::string(200 + g.next(120),
					    g.next(2) ? 'x' : ' ');
			f += line + "\n";
		} else if (kind < 91) {
			// Longer than a whole read block.
			f += "subVendorId: 1" +
			     std::string(60000 + g.next(80000), 'y') + "\n";
		} else if (kind < 94) {
			// Spaces past the part of a line that is judged.
			f += std::string(240 + g.next(20), ' ') +
			     "vendorId: 1\n";
		} else if (kind < 96) {
			f += std::string("vendorId: 1") + '\0' + "2\n";
		} else if (kind < 98) {
			f += std::string(1, '\0') + "vendorId: 3\n";
		} else {
			f += "\n";
		}
	}
	if (g.next(2) == 0)
		f += "vendorId: 109e\ndeviceId: 036e\nsubVendorId: 0070\n"
		     "subDeviceId: 13eb";
	return f;
}

struct LargeCase {
	const char *name;
	uint32_t seed;
	size_t size;
};

void PrintTo(const LargeCase &c, std::ostream *os)
{
	*os << c.name;
}

const LargeCase large_cases[] = {
	{ "half_a_megabyte", 1, 500000 },
	{ "two_megabytes", 2, 2000000 },
	{ "another_mix", 3, 1500000 },
	{ "four_megabytes", 4, 4000000 },
};

class LargeFile : public testing::TestWithParam<LargeCase>
{
};

TEST_P(LargeFile, AgreesWithTheLineByLineModel)
{
	const LargeCase &c = GetParam();
	std::string text = make_file(c.seed, c.size);
	TempDir tmp;
	std::string path = tmp.path() + "/hwconf";
	const uint8_t *bytes = (const uint8_t *)text.data();
	std::vector<RefIds> want = ref_hw_entries(bytes, text.size());
	std::string err = "filesize num= " + std::to_string(text.size()) + "\n";
	int ret;

	for (size_t i = 1; i <= want.size(); i++)
		err += "g_hw_info_num=" + std::to_string(i) + "\n";
	write_file(path, text);
	{
		Capture cap;
		ret = parse_hw_conf(path.c_str());
		cap.stop();
		EXPECT_TRUE(cap.err == err) << "standard error differs";
	}
	ASSERT_EQ(ret, 1);
	ASSERT_EQ(g_hw_info_num, (int)want.size());
	// The mix must hold enough devices to mean something.
	EXPECT_GT(want.size(), c.size / 10000);
	for (size_t i = 0; i < want.size(); i++) {
		const HWCONFINFO &e = g_hw_info[i];
		ASSERT_EQ(e.vendor, want[i].vendor) << "entry " << i;
		ASSERT_EQ(e.device, want[i].device) << "entry " << i;
		ASSERT_EQ(e.subvendor, want[i].subvendor) << "entry " << i;
		ASSERT_EQ(e.subdevice, want[i].subdevice) << "entry " << i;
	}
	release_lists();
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeFile, testing::ValuesIn(large_cases),
			 [](const testing::TestParamInfo<LargeCase> &i) {
				 return std::string(i.param.name);
			 });

} // namespace

} // namespace large_file_test
