// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards hwconf on fixture sysfs trees and on this machine's /sys: the list
// it writes, read back by tvdetect's own reader and held against lspci; and
// the rule by which -o replaces a file or leaves it.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <array>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "capture.h"
#include "checktv.h"
#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "model/pcinames.h"
#include "shared/marks.h"
#include "sysfs_tree.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace hwconf_test
{

using namespace tvcards;

namespace
{

// Holds the mark with its line feed, since the tool counts a file as its own by the whole first
// line. The same string opens the list on standard output.
const std::string mark = TVCARDS_HWCONF_MARK "\n";
const char no_libpci[] = "built without libpci: hwconf refuses to run";

// GTEST_SKIP returns from the function it stands in, so this has to be a macro and can be used
// only in functions returning void. The do/while makes it a single statement.
#define REQUIRE_LIBPCI()                           \
	do {                                       \
		if (!TVCARDS_TEST_LIBPCI)          \
			GTEST_SKIP() << no_libpci; \
	} while (0)

// A function of a fixture tree and the class word its block must carry.
struct Fn {
	PciFn f;
	const char *word;
};

struct Tree {
	const char *name;
	std::vector<Fn> fns; // not in bus order
	// Also the index into the scripts of TvdetectPicksTheFamily, so -1 must be tested for before
	// it is used there.
	int family; // that tvdetect picks with the fixture tables; -1 none
};

// SECONDARY is the number of the bus behind a bridge: the desktop's 0000:00:1e.0 passes 5, and its
// TV cards sit on bus 5. Functions that are no bridge keep -1.
Fn fn(int domain, int bus, int dev, int f, uint16_t vendor, uint16_t device,
      uint16_t subvendor, uint16_t subdevice, uint32_t cls, const char *driver,
      const char *word, int secondary = -1)
{
	return { { domain, bus, dev, f, vendor, device, subvendor, subdevice,
		   cls, driver, secondary },
		 word };
}

// Layout keeps pointers into this list, so it is one static object returned by reference; a list
// returned by value would leave them dangling.
const std::vector<Tree> &trees()
{
	// The word follows the class code and not the driver: 0x040000 and 0x030000 both give VIDEO,
	// while 0x048000 gives OTHER even with saa7134 bound. The desktop has cards of 109e, 14f1 and
	// 1131 together and expects family 0; the second tree has just the 1131:7133 and expects 2.
	static const std::vector<Tree> t = {
		{ "desktop_with_three_tv_cards",
		  {
			  fn(0, 5, 1, 2, 0x14f1, 0x8802, 0x0070, 0x3401,
			     0x048000, "", "OTHER"),
			  fn(0, 0, 0, 0, 0x8086, 0x29c0, 0x1043, 0x8276,
			     0x060000, "", "HOST"),
			  fn(0, 5, 0, 0, 0x109e, 0x036e, 0x0070, 0x13eb,
			     0x040000, "bttv", "VIDEO"),
			  fn(0, 0, 1, 0, 0x8086, 0x29c1, 0, 0, 0x060400,
			     "pcieport", "BRIDGE", 1),
			  fn(0, 1, 0, 0, 0x10de, 0x0402, 0x1458, 0x344c,
			     0x030000, "nouveau", "VIDEO"),
			  fn(0, 0, 0x1a, 0, 0x8086, 0x2937, 0x1043, 0x8277,
			     0x0c0300, "uhci_hcd", "USB"),
			  fn(0, 0, 0x1b, 0, 0x8086, 0x293e, 0x1043, 0x829f,
			     0x040300, "snd_hda_intel", "AUDIO"),
			  fn(0, 5, 0, 1, 0x109e, 0x0878, 0x0070, 0x13eb,
			     0x048000, "", "OTHER"),
			  fn(0, 0, 0x1e, 0, 0x8086, 0x244e, 0, 0, 0x060401, "",
			     "BRIDGE", 5),
			  fn(0, 5, 1, 0, 0x14f1, 0x8800, 0x0070, 0x3401,
			     0x040000, "cx8800", "VIDEO"),
			  fn(0, 5, 2, 0, 0x1131, 0x7133, 0x1043, 0x4843,
			     0x048000, "saa7134", "OTHER"),
			  fn(0, 5, 3, 0, 0x10ec, 0x8139, 0x10ec, 0x8139,
			     0x020000, "8139too", "NETWORK"),
			  fn(0, 0, 0x1f, 2, 0x8086, 0x2922, 0x1043, 0x82d4,
			     0x010601, "ahci", "HD"),
		  },
		  0 },
		{ "saa7133_behind_a_bridge_in_a_second_domain",
		  {
			  fn(1, 3, 0, 0, 0x1131, 0x7133, 0x1043, 0x4843,
			     0x048000, "", "OTHER"),
			  fn(1, 0, 2, 0, 0x8086, 0x2f02, 0, 0, 0x060400,
			     "pcieport", "BRIDGE", 3),
			  fn(0, 0, 0, 0, 0x8086, 0x0d57, 0, 0, 0x060000, "",
			     "HOST"),
			  fn(0, 0, 0x1f, 3, 0x0bad, 0x0001, 0x0bad, 0x0002,
			     0x0c0500, "", "OTHER"),
			  fn(1, 0, 0, 0, 0x8086, 0x2f00, 0x8086, 0x0000,
			     0x060000, "", "HOST"),
			  fn(0, 0, 3, 0, 0x1af4, 0x1041, 0x1af4, 0x1041,
			     0x020000, "virtio-pci", "NETWORK"),
		  },
		  2 },
		{ "no_functions", {}, -1 },
	};
	return t;
}

// The tree laid out with its links made in the order listed, or reversed,
// so that bus order cannot come from the directory's order by chance.
struct Layout {
	const Tree *tree;
	bool reversed;
};

// GoogleTest finds this through the namespace of Layout, so it must stay in the same one;
// otherwise a failing test shows the parameter as raw bytes.
void PrintTo(const Layout &l, std::ostream *os)
{
	*os << l.tree->name << (l.reversed ? " reversed" : "");
}

// Each tree comes twice, so three trees make six runs of every HwconfTree test.
std::vector<Layout> layouts()
{
	std::vector<Layout> l;

	for (const Tree &t : trees()) {
		l.push_back({ &t, false });
		l.push_back({ &t, true });
	}
	return l;
}

// Test names must be unique and made of letters, digits and underscores, hence the suffix that
// tells the two layouts of a tree apart, and no space as in PrintTo.
std::string layout_name(const testing::TestParamInfo<Layout> &info)
{
	return std::string(info.param.tree->name) +
	       (info.param.reversed ? "_reversed" : "");
}

void make_tree(const Layout &l, const std::string &root)
{
	std::vector<PciFn> fns;

	for (const Fn &f : l.tree->fns)
		fns.push_back(f.f);
	if (l.reversed)
		std::reverse(fns.begin(), fns.end());
	lay_out_sysfs(fns, root);
}

// Takes its argument by value, so the sort works on a copy and the shared list of trees() keeps
// its jumbled order.
std::vector<Fn> in_bus_order(std::vector<Fn> fns)
{
	std::sort(fns.begin(), fns.end(), [](const Fn &a, const Fn &b) {
		// Arrays compare element by element from the left, so the domain decides first:
		// 0000:00:1f.3 comes before 0001:00:00.0 although its device number is higher.
		return std::array<int, 4>{
			a.f.domain, a.f.bus, a.f.dev, a.f.fn
		} < std::array<int, 4>{ b.f.domain, b.f.bus, b.f.dev, b.f.fn };
	});
	return fns;
}

using Ids = std::array<int32_t, 4>;

// Vendor, device, subvendor, subdevice: read_back, functions_of and lspci_functions fill Ids in
// the same order, which is what lets their results be compared.
Ids ids_of(const PciFn &f)
{
	return { f.vendor, f.device, f.subvendor, f.subdevice };
}

// The entries tvdetect's own reader takes from TEXT.
std::vector<Ids> read_back(const std::string &text)
{
	TempDir tmp;
	std::string path = tmp / "hwconf";
	std::vector<Ids> entries;
	int ret;

	write_file(path, text);
	{
		// The inner block ends the life of quiet before the check below, so that only the parser
		// runs under it.
		Capture quiet;
		ret = parse_hw_conf(path.c_str());
	}
	EXPECT_EQ(ret, 1);
	// EXPECT_EQ does not leave the function, so the loop tests ret again and reads the globals
	// only after a successful parse.
	for (int i = 0; ret == 1 && i < g_hw_info_num; i++)
		entries.push_back({ g_hw_info[i].vendor, g_hw_info[i].device,
				    g_hw_info[i].subvendor,
				    g_hw_info[i].subdevice });
	// The parser leaves its result in g_hw_info and g_hw_info_num, so the entries must be copied
	// out before this call. It runs after a failed parse too.
	release_lists();
	return entries;
}

using Fields = std::map<std::string, std::string>;

// Blocks of "key: value" lines, each begun by a "-" line.
std::vector<Fields> blocks_of(const std::string &text)
{
	std::vector<Fields> blocks;
	size_t at = 0, end;

	// A line counts once its line feed is found, so text after the last one is dropped. Lines
	// before the first "-", such as the mark, belong to no block and are skipped as well.
	while ((end = text.find('\n', at)) != std::string::npos) {
		std::string line = text.substr(at, end - at);
		// The first ": " splits the line, so a later one stays in the value. Padding stays too:
		// "pcidom:    0" gives the key pcidom and a value of three blanks and a 0.
		size_t colon = line.find(": ");
		at = end + 1;
		if (line == "-")
			blocks.emplace_back();
		else if (!blocks.empty() && colon != std::string::npos)
			blocks.back()[line.substr(0, colon)] =
				line.substr(colon + 2);
	}
	return blocks;
}

// A function as two readers give it: address and the four identifiers,
// "0000:05:00.0 109e:036e 0070:13eb".
std::string function_text(const std::string &address, const Ids &ids)
{
	char buf[64];

	snprintf(buf, sizeof(buf), " %04x:%04x %04x:%04x", (unsigned)ids[0],
		 (unsigned)ids[1], (unsigned)ids[2], (unsigned)ids[3]);
	return address + buf;
}

std::vector<std::string> functions_of(const std::vector<Fn> &fns)
{
	// The expected side of the comparison, made from the fixture; the overload below makes the
	// same strings from the tool's output.
	std::vector<std::string> out;

	out.reserve(fns.size());
	for (const Fn &f : fns)
		out.push_back(function_text(pci_address(f.f), ids_of(f.f)));
	return out;
}

// Our list as functions: the location lines with the identifiers.
std::vector<std::string> functions_of(const std::string &text)
{
	std::vector<std::string> out;

	// The reference is not const because operator[] inserts a missing key. Such a key then reads
	// as an empty string, which strtoul and strtol turn into 0.
	for (Fields &b : blocks_of(text)) {
		char addr[32];
		// The location is hexadecimal and strtoul skips its padding; the format then brings it to
		// the width sysfs and lspci use. With pcidom "   0", pcibus " 5", pcidev "1e" and pcifn "
		// 0" the result is 0000:05:1e.0.
		snprintf(addr, sizeof(addr), "%04lx:%02lx:%02lx.%lx",
			 strtoul(b["pcidom"].c_str(), nullptr, 16),
			 strtoul(b["pcibus"].c_str(), nullptr, 16),
			 strtoul(b["pcidev"].c_str(), nullptr, 16),
			 strtoul(b["pcifn"].c_str(), nullptr, 16));
		Ids ids;
		const char *keys[] = { "vendorId", "deviceId", "subVendorId",
				       "subDeviceId" };
		for (int i = 0; i < 4; i++)
			ids[i] = (int32_t)strtol(b[keys[i]].c_str(), nullptr,
						 16);
		out.push_back(function_text(addr, ids));
	}
	return out;
}

// lspci's view, independent of ours: -vmm records; a function whose
// subsystem lspci does not show has sub-identifiers 0000.
std::vector<std::string> lspci_functions(const std::vector<std::string> &opts)
{
	// -D prints the domain even when it is 0, -n keeps numbers instead of names, and -vmm gives
	// records of "Key:\tvalue" lines parted by empty lines.
	std::vector<std::string> argv = { "lspci", "-D", "-n", "-vmm" };
	std::vector<std::string> out;

	argv.insert(argv.end(), opts.begin(), opts.end());
	ToolResult r = run_program(argv);
	EXPECT_EQ(r.status, 0) << "lspci (package pciutils): " << r.err;
	// Rewrites the records into the form blocks_of takes: "Slot:\t0000:05:00.0" becomes "Slot:
	// 0000:05:00.0" and an empty line becomes "-". The "-" put in front opens the first record.
	std::string text = "-\n";
	size_t at = 0, end;
	while ((end = r.out.find('\n', at)) != std::string::npos) {
		std::string line = r.out.substr(at, end - at);
		at = end + 1;
		size_t tab = line.find(":\t");
		if (line.empty())
			text += "-\n";
		else if (tab != std::string::npos)
			text += line.substr(0, tab) + ": " +
				line.substr(tab + 2) + "\n";
	}
	for (Fields &b : blocks_of(text)) {
		// An empty line after the last record opens a block that nothing fills. With no functions
		// at all, the leading "-" alone does the same, and the result is an empty list.
		if (b.empty())
			continue;
		auto id = [&b](const char *key) {
			return b.count(key) ? (int32_t)strtol(b[key].c_str(),
							      nullptr, 16)
					    : 0;
		};
		out.push_back(function_text(b["Slot"],
					    { id("Vendor"), id("Device"),
					      id("SVendor"), id("SDevice") }));
	}
	return out;
}

class HwconfTree : public testing::TestWithParam<Layout>
{
      protected:
	// A skip raised in SetUp keeps the test body from running, so the tests of this class need no
	// REQUIRE_LIBPCI of their own.
	void SetUp() override
	{
		REQUIRE_LIBPCI();
		make_tree(GetParam(), root);
		expected = in_bus_order(GetParam().tree->fns);
	}
	TempDir tmp;
	// Members are initialised in the order they are declared, so tmp must stay above root.
	std::string root = tmp.path();
	std::vector<Fn> expected;
};

TEST_P(HwconfTree, ReaderTakesEveryFunctionInBusOrder)
{
	ToolResult r = run_tool({ "hwconf", "--sysfs", root });
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	// rfind with position 0 can match only at the start, so this asks whether the output begins
	// with the mark.
	EXPECT_EQ(r.out.rfind(mark, 0), 0u) << r.out;

	std::vector<Ids> want;
	for (const Fn &f : expected)
		want.push_back(ids_of(f.f));
	// The reader gives identifiers without addresses, so this proves their order and values; the
	// next check adds the location of each function.
	EXPECT_EQ(read_back(r.out), want);
	EXPECT_EQ(functions_of(r.out), functions_of(expected));
}

TEST_P(HwconfTree, BlocksCarryClassDriverAndLocation)
{
	// --numeric keeps desc free of the machine's pci.ids, so the expected text can be built from
	// the identifiers alone.
	ToolResult r = run_tool({ "hwconf", "--sysfs", root, "--numeric" });
	std::vector<Fields> blocks = blocks_of(r.out);

	ASSERT_EQ(r.status, 0) << r.err;
	// Must be an ASSERT: the loop indexes expected by the position in blocks.
	ASSERT_EQ(blocks.size(), expected.size()) << r.out;
	for (size_t i = 0; i < blocks.size(); i++) {
		const PciFn &f = expected[i].f;
		char desc[64];
		snprintf(desc, sizeof(desc), "\"Vendor %04x|Device %04x\"",
			 f.vendor, f.device);
		EXPECT_EQ(blocks[i]["class"], expected[i].word) << i;
		EXPECT_EQ(blocks[i]["bus"], "PCI") << i;
		EXPECT_EQ(blocks[i]["detached"], "0") << i;
		EXPECT_EQ(blocks[i]["driver"],
			  f.driver.empty() ? "unknown" : f.driver)
			<< i;
		EXPECT_EQ(blocks[i]["desc"], desc) << i;
		EXPECT_EQ(blocks[i]["pciType"], "1") << i;
	}
}

TEST_P(HwconfTree, LspciAgrees)
{
	ToolResult r = run_tool({ "hwconf", "--sysfs", root });

	ASSERT_EQ(r.status, 0) << r.err;
	// lspci is pointed at the same fixture, but its sysfs.path names the bus/pci directory, where
	// --sysfs takes the root above it.
	EXPECT_EQ(lspci_functions({ "-A", "linux-sysfs", "-O",
				    "sysfs.path=" + root + "/bus/pci" }),
		  functions_of(r.out));
}

TEST_P(HwconfTree, TvdetectPicksTheFamily)
{
	REQUIRE_NAMESPACES();
	ToolResult r = run_tool({ "hwconf", "--sysfs", root });
	ASSERT_EQ(r.status, 0) << r.err;

	// The tool's output becomes the hardware list tvdetect reads, beside one table of one card for
	// each family. The start script directory exists but is empty, so a script found afterwards
	// comes from this run.
	EtcTree etc = {
		{ in_etc(TVDETECT_HWCONF), r.out },
		{ in_etc(TVDETECT_FAMILY0_PATH),
		  card_table({ dev::bt878_wintv }) },
		{ in_etc(TVDETECT_FAMILY1_PATH),
		  card_table({ dev::cx23880_wintv }) },
		{ in_etc(TVDETECT_FAMILY2_PATH),
		  card_table({ dev::saa7133_asus }) },
		{ in_etc(TVDETECT_START_SCRIPT_DIR), "", EtcEntry::DIR },
	};
	static const char *const scripts[] = {
		"\n" TVDETECT_FAMILY0_COMMAND "\n",
		"\n" TVDETECT_FAMILY1_COMMAND "\n",
		"\n" TVDETECT_FAMILY2_COMMAND "\n"
	};
	int family = GetParam().tree->family;
	RunResult run = run_in_etc(etc, { TVDETECT_BIN });
	// The status is 1 for every tree, with or without a card, so the script is what tells the
	// outcomes apart.
	EXPECT_EQ(run.status, 1) << run.err;
	EXPECT_EQ(run.script_exists, family >= 0);
	if (family >= 0) {
		EXPECT_EQ(run.script, scripts[family]);
	}
}

INSTANTIATE_TEST_SUITE_P(Trees, HwconfTree, testing::ValuesIn(layouts()),
			 layout_name);

TEST(Hwconf, ExactBlocks)
{
	REQUIRE_LIBPCI();
	TempDir tmp;
	const std::string &root = tmp.path();
	// Listed out of bus order on purpose; the blocks must come as 00:00.0, 00:1e.0, 01:04.0,
	// 01:04.1.
	lay_out_sysfs(
		{ { 0, 1, 4, 1, 0x109e, 0x0878, 0x0070, 0x13eb, 0x048000, "",
		    -1 },
		  { 0, 0, 0, 0, 0x8086, 0x7190, 0, 0, 0x060000, "", -1 },
		  { 0, 1, 4, 0, 0x109e, 0x036e, 0x0070, 0x13eb, 0x040000,
		    "bttv", -1 },
		  { 0, 0, 0x1e, 0, 0x8086, 0x244e, 0, 0, 0x060401, "", 1 } },
		root);
	ToolResult r = run_tool({ "hwconf", "--numeric", "--sysfs", root });

	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	// Whole bytes are compared because the other tests read numbers through strtoul, which hides
	// padding: pcidom is filled to four places, pcibus and pcifn to two, and pcidev not at all.
	EXPECT_EQ(r.out, mark + "-\n"
				"class: HOST\n"
				"bus: PCI\n"
				"detached: 0\n"
				"driver: unknown\n"
				"desc: \"Vendor 8086|Device 7190\"\n"
				"vendorId: 8086\n"
				"deviceId: 7190\n"
				"subVendorId: 0000\n"
				"subDeviceId: 0000\n"
				"pciType: 1\n"
				"pcidom:    0\n"
				"pcibus:  0\n"
				"pcidev: 0\n"
				"pcifn:  0\n"
				"-\n"
				"class: BRIDGE\n"
				"bus: PCI\n"
				"detached: 0\n"
				"driver: unknown\n"
				"desc: \"Vendor 8086|Device 244e\"\n"
				"vendorId: 8086\n"
				"deviceId: 244e\n"
				"subVendorId: 0000\n"
				"subDeviceId: 0000\n"
				"pciType: 1\n"
				"pcidom:    0\n"
				"pcibus:  0\n"
				"pcidev: 1e\n"
				"pcifn:  0\n"
				"-\n"
				"class: VIDEO\n"
				"bus: PCI\n"
				"detached: 0\n"
				"driver: bttv\n"
				"desc: \"Vendor 109e|Device 036e\"\n"
				"vendorId: 109e\n"
				"deviceId: 036e\n"
				"subVendorId: 0070\n"
				"subDeviceId: 13eb\n"
				"pciType: 1\n"
				"pcidom:    0\n"
				"pcibus:  1\n"
				"pcidev: 4\n"
				"pcifn:  0\n"
				"-\n"
				"class: OTHER\n"
				"bus: PCI\n"
				"detached: 0\n"
				"driver: unknown\n"
				"desc: \"Vendor 109e|Device 0878\"\n"
				"vendorId: 109e\n"
				"deviceId: 0878\n"
				"subVendorId: 0070\n"
				"subDeviceId: 13eb\n"
				"pciType: 1\n"
				"pcidom:    0\n"
				"pcibus:  1\n"
				"pcidev: 4\n"
				"pcifn:  1\n");
}

// Names come from pci.ids where it knows the function, numbers elsewhere.
TEST(Hwconf, DescNamesVendorAndDevice)
{
	REQUIRE_LIBPCI();
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out_sysfs(
		{ { 0, 0, 4, 0, 0x109e, 0x036e, 0x0070, 0x13eb, 0x040000, "",
		    -1 },
		  { 0, 0, 5, 0, 0x0bad, 0x0001, 0, 0, 0x048000, "", -1 } },
		root);
	ToolResult r = run_tool({ "hwconf", "--sysfs", root });
	std::vector<Fields> blocks = blocks_of(r.out);
	std::string vendor = pci_vendor_name(0x109e);
	std::string device = pci_device_name(0x109e, 0x036e);

	ASSERT_EQ(blocks.size(), 2u) << r.out;
	// The block count is checked first, so it holds without a pci.ids too; both desc checks are
	// left out when a name is lacking.
	if (vendor.empty() || device.empty())
		GTEST_SKIP() << "no pci.ids naming 109e:036e";
	EXPECT_EQ(blocks[0]["desc"], "\"" + vendor + "|" + device + "\"");
	EXPECT_EQ(blocks[1]["desc"], "\"Vendor 0bad|Device 0001\"");
}

// This machine's own bus, against lspci and against the kernel's files.
TEST(Hwconf, ThisMachine)
{
	REQUIRE_LIBPCI();
	std::vector<std::string> from_files;
	DIR *d = opendir("/sys/bus/pci/devices");
	struct dirent *e;

	if (d == nullptr)
		GTEST_SKIP() << "no /sys/bus/pci/devices here";
	while ((e = readdir(d)) != nullptr) {
		std::string name = e->d_name;
		if (name[0] == '.')
			continue;
		std::string dir = "/sys/bus/pci/devices/" + name + "/";
		Ids ids;
		const char *files[] = { "vendor", "device", "subsystem_vendor",
					"subsystem_device" };
		// The kernel writes these files as "0x109e" and a line feed; strtol in base 16 accepts the
		// prefix and stops at the line feed.
		for (int i = 0; i < 4; i++)
			ids[i] = (int32_t)strtol(
				read_file(dir + files[i]).c_str(), nullptr, 16);
		from_files.push_back(function_text(name, ids));
	}
	closedir(d);
	// readdir promises no order. The names are hexadecimal of fixed width, so sorting them as text
	// gives bus order.
	std::sort(from_files.begin(), from_files.end());
	if (from_files.empty())
		GTEST_SKIP() << "no PCI functions in /sys/bus/pci/devices";

	ToolResult r = run_tool({ "hwconf" });
	ASSERT_EQ(r.status, 0) << r.err;
	std::vector<std::string> ours = functions_of(r.out);
	std::vector<Ids> entries = read_back(r.out);
	ASSERT_EQ(entries.size(), ours.size());
	// The reader's entries carry no address, so each borrows the first 12 characters of our line,
	// the length of "0000:05:00.0", and the comparison comes down to the identifiers.
	for (size_t i = 0; i < ours.size(); i++)
		EXPECT_EQ(ours[i],
			  function_text(ours[i].substr(0, 12), entries[i]));
	EXPECT_EQ(ours, from_files);
	EXPECT_EQ(ours, lspci_functions({ "-A", "linux-sysfs" }));
	// Without --sysfs the tool must read /sys, so naming it gives the same bytes.
	EXPECT_EQ(r.out, run_tool({ "hwconf", "--sysfs", "/sys" }).out);
}

// What the directory of FILE holds besides FILE: a temporary file left
// behind would show here.
std::vector<std::string> others_in(const std::string &dir)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	struct dirent *e;

	// A directory that cannot be opened gives an empty list, the same as one holding nothing else.
	while (d && (e = readdir(d)) != nullptr)
		if (std::string(e->d_name) != "." &&
		    std::string(e->d_name) != ".." &&
		    std::string(e->d_name) != "hwconf")
			names.push_back(e->d_name);
	if (d)
		closedir(d);
	return names;
}

struct WriteCase {
	const char *what;
	// Kept apart from old, because an absent file and an empty one are different cases with the
	// same old text.
	bool exists;
	std::string old; // FILE's bytes before the run
	bool force;
	// 0 when the list is written, 3 when a file that is not the tool's own is left alone;
	// FailureLeavesTheOldList expects 1 for errors.
	int status;
	bool replaced;
};

void PrintTo(const WriteCase &c, std::ostream *os)
{
	*os << c.what;
}

const std::string probe_list = desktop_hwconf();
const std::vector<PciFn> one_card = { { 0, 0, 4, 0, 0x109e, 0x036e, 0x0070,
					0x13eb, 0x040000, "bttv", -1 } };

std::vector<WriteCase> write_cases()
{
	// The three near misses hold the rule tight: the mark on line two, the mark followed by " 2",
	// and the mark without its line feed each leave the file as it was. --force overrides the rule
	// for an unmarked list.
	return {
		{ "absent", false, "", false, 0, true },
		{ "marked", true, mark + probe_list, false, 0, true },
		{ "mark_only", true, mark, false, 0, true },
		{ "another_probes", true, probe_list, false, 3, false },
		{ "another_probes_forced", true, probe_list, true, 0, true },
		// Nobody's list: a touched, empty file is replaced.
		{ "empty", true, "", false, 0, true },
		{ "empty_forced", true, "", true, 0, true },
		{ "mark_on_second_line", true, "-\n" + mark, false, 3, false },
		{ "mark_with_more", true, TVCARDS_HWCONF_MARK " 2\n", false, 3,
		  false },
		{ "mark_without_line_feed", true,
		  mark.substr(0, mark.size() - 1), false, 3, false },
	};
}

class HwconfFile : public testing::TestWithParam<WriteCase>
{
};

TEST_P(HwconfFile, ReplacesOnlyItsOwnList)
{
	REQUIRE_LIBPCI();
	const WriteCase &c = GetParam();
	TempDir root_tmp, dir_tmp;
	const std::string &root = root_tmp.path(), &dir = dir_tmp.path();
	std::string file = dir + "/hwconf";
	struct stat st;

	lay_out_sysfs(one_card, root);
	if (c.exists)
		write_file(file, c.old);
	std::vector<std::string> args = { "hwconf", "--sysfs", root, "-o",
					  file };
	if (c.force)
		args.push_back("--force");
	ToolResult r = run_tool(args);
	// A second run without -o gives the bytes FILE must hold, so this test need not know the
	// format.
	std::string list = run_tool({ "hwconf", "--sysfs", root }).out;

	EXPECT_EQ(r.status, c.status);
	EXPECT_EQ(r.out, "");
	if (c.replaced) {
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(read_file(file), list);
		ASSERT_EQ(stat(file.c_str(), &st), 0);
		// The mask keeps the set-id and sticky bits in the comparison, so the mode must be exactly
		// 0644, for a new file and a replaced one alike.
		EXPECT_EQ(st.st_mode & 07777, 0644u);
	} else {
		EXPECT_EQ(r.err, "tvcards: " + file +
					 ": not written by tvcards hwconf, "
					 "left as it is (--force replaces "
					 "it)\n");
		EXPECT_EQ(read_file(file), c.old);
	}
	// Checked for both outcomes: neither a replacement nor a refusal may leave a temporary file.
	EXPECT_EQ(others_in(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, HwconfFile, testing::ValuesIn(write_cases()),
			 [](const testing::TestParamInfo<WriteCase> &info) {
				 return std::string(info.param.what);
			 });

struct FailCase {
	const char *what;
	// May name a directory that does not exist; the old list itself is put at hwconf in the top
	// directory in each case.
	std::string file; // relative to the directory of the old list
	long size_limit;
	std::string err_after_file; // standard error after "tvcards: FILE"
};

// Only a regular file reads as an empty list: a device that reads as
// nothing (a null device at FILE) is kept, never renamed over.
TEST(Hwconf, AnEmptyDeviceIsKept)
{
	REQUIRE_LIBPCI();
	REQUIRE_DEVICE_NODES();
	TempDir root_tmp, dir_tmp;
	const std::string &root = root_tmp.path(), &dir = dir_tmp.path();
	std::string file = dir + "/null";
	struct stat st;

	lay_out_sysfs(one_card, root);
	// Character device 1, 3 is the null device on Linux. Making a node needs privileges, hence the
	// requirement above.
	ASSERT_EQ(mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
	ToolResult r = run_tool({ "hwconf", "--sysfs", root, "-o", file });
	EXPECT_NE(r.status, 0) << r.err;
	// lstat looks at the entry itself, so a symbolic link put in its place would not pass for the
	// device.
	ASSERT_EQ(lstat(file.c_str(), &st), 0);
	EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Nothing written, status 1, the old list whole and no temporary file.
TEST(Hwconf, FailureLeavesTheOldList)
{
	REQUIRE_LIBPCI();
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out_sysfs(one_card, root);
	// Marked as the tool's own, and the runs below add --force, so the rule about foreign files
	// cannot be what stops the write; the failure has to come from the error under test.
	const std::string old = mark + probe_list;
	const FailCase cases[] = {
		{ "write beyond the file size limit", "hwconf", 200,
		  ": cannot write: File too large\n" },
		{ "no such directory", "missing/hwconf", -1,
		  ": cannot write: no temporary file can be made in "
		  "DIR/missing: No such file or directory\n" },
	};

	for (const FailCase &c : cases) {
		TempDir dir_tmp;
		const std::string &dir = dir_tmp.path();
		std::string file = dir + "/" + c.file;
		write_file(dir + "/hwconf", old);
		ToolResult r = run_tool(
			{ "hwconf", "--sysfs", root, "-o", file, "--force" },
			"", c.size_limit);
		EXPECT_EQ(r.status, 1) << c.what;
		// The temporary directory is known only at run time, so the table writes DIR for it and a
		// copy is filled in here. The size limit case has no DIR and stays unchanged.
		std::string err = c.err_after_file;
		if (err.find("DIR") != std::string::npos)
			err.replace(err.find("DIR"), 3, dir);
		std::string want = "tvcards: ";
		want += file;
		want += err;
		EXPECT_EQ(r.err, want) << c.what;
		EXPECT_EQ(read_file(dir + "/hwconf"), old) << c.what;
		EXPECT_EQ(others_in(dir), std::vector<std::string>{}) << c.what;
	}

	// Trees libpci cannot read: none at all, and a function without its
	// vendor file.
	TempDir broken_tmp;
	const std::string &broken = broken_tmp.path();
	lay_out_sysfs(one_card, broken);
	// The file is removed from the device's real directory, while the error names it by the path
	// under bus/pci/devices, which leads to the same place.
	unlink((broken + "/devices/pci0000:00/0000:00:04.0/vendor").c_str());
	// Each pair is the tree given to --sysfs and the error expected after "tvcards: ". The first
	// path was never created; the second tree is complete but for the vendor file.
	const std::pair<std::string, std::string> unreadable[] = {
		{ root + "/missing", root + "/missing/bus/pci/devices: No such "
					    "file or directory\n" },
		{ broken, "cannot open " + broken +
				  "/bus/pci/devices/0000:00:04.0/vendor: No "
				  "such file or directory\n" },
	};
	for (const auto &t : unreadable) {
		TempDir dir_tmp;
		const std::string &dir = dir_tmp.path();
		write_file(dir + "/hwconf", old);
		ToolResult r = run_tool({ "hwconf", "--sysfs", t.first, "-o",
					  dir + "/hwconf", "--force" });
		EXPECT_EQ(r.status, 1) << t.first;
		EXPECT_EQ(r.err, "tvcards: " + t.second);
		EXPECT_EQ(read_file(dir + "/hwconf"), old) << t.first;
		EXPECT_EQ(others_in(dir), std::vector<std::string>{})
			<< t.first;
	}
}

TEST(Hwconf, StandardOutputHoldsWhatFileGets)
{
	REQUIRE_LIBPCI();
	TempDir root_tmp, dir_tmp;
	const std::string &root = root_tmp.path(), &dir = dir_tmp.path();
	lay_out_sysfs(one_card, root);
	ToolResult out = run_tool({ "hwconf", "--sysfs", root });
	ToolResult file =
		run_tool({ "hwconf", "--sysfs", root, "-o", dir + "/hwconf" });

	EXPECT_EQ(out.status, 0);
	EXPECT_EQ(file.status, 0);
	EXPECT_EQ(file.out, "");
	EXPECT_EQ(read_file(dir + "/hwconf"), out.out);
	// The one function of one_card, so the text shown equal to the file's is also known to be
	// readable by tvdetect.
	const std::vector<Ids> one = { { 0x109e, 0x036e, 0x0070, 0x13eb } };
	EXPECT_EQ(read_back(out.out), one);
}

TEST(Hwconf, RefusesWithoutLibpci)
{
	// The reverse of REQUIRE_LIBPCI: this test runs in just the build where the others are
	// skipped.
	if (TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built with libpci";
	TempDir tmp;
	const std::string &dir = tmp.path();
	// The file carries the mark and the run adds --force, so both reasons to replace it are given,
	// and it must still keep its bytes.
	write_file(dir + "/hwconf", mark);
	ToolResult out = run_tool({ "hwconf" });
	ToolResult file =
		run_tool({ "hwconf", "-o", dir + "/hwconf", "--force" });
	const std::string refusal =
		"tvcards: built without libpci, cannot read the PCI bus\n";

	EXPECT_EQ(out.status, 1);
	EXPECT_EQ(out.out, "");
	EXPECT_EQ(out.err, refusal);
	EXPECT_EQ(file.status, 1);
	EXPECT_EQ(file.err, refusal);
	EXPECT_EQ(read_file(dir + "/hwconf"), mark);
}

} // namespace

} // namespace hwconf_test
