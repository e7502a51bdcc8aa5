// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards status on fake systems, one for each state of each link of a
// card's chain: the text compared whole with the expected text kept beside
// the test (status/CASE.txt), the JSON parsed and checked on the same
// systems.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "fake_etc.h"
#include "marks.h"
#include "sysfs_tree.h"
#include "tool.h"

using nlohmann::json;

namespace
{

const std::string fixtures = TVCARDS_STATUS_FIXTURES;
const std::string import_fixtures = TVCARDS_IMPORT_FIXTURES;
const char release[] = "6.1.0-test";
// 2026-01-02 03:04:05 UTC: the hardware list's and the start script's time.
const time_t written = 1767323045;

const PciFn host_bridge = { 0, 0, 0, 0, 0x8086, 0x1237, 0, 0, 0x060000, "" };
const PciFn e1000 = { 0,      0,      3,      0,	0x8086,
		      0x100e, 0x8086, 0x001e, 0x020000, "e1000" };
// A board that the kernel's alias names with all four identifiers.
const PciFn saa7133 = { 0,	0x0,	0x5,	0x0,	  0x1131,
			0x7133, 0x1043, 0x4843, 0x048000, "saa7134" };
// A board that only the chip's alias names, bound to another driver.
const PciFn bt878 = { 0,      0,      6,      0,	0x109e,
		      0x036e, 0x0070, 0x13eb, 0x040000, "bttv" };

PciFn bound(PciFn f, const std::string &driver)
{
	f.driver = driver;
	return f;
}

struct StatusCase {
	const char *name = "";
	std::vector<PciFn> bus;
	std::vector<std::string> loaded; // modules in /sys/module
	std::vector<std::string> video; // cards with device nodes
	bool hwconf = true;
	std::vector<PciFn> listed; // in the hardware list; empty: the bus
	std::string local; // /etc/tvdetect/saa7134data.list
	std::string saa7134data; // a listing the table is built from instead
	std::string script; // /etc/rc.d/tv.sh; empty: none
	uid_t script_owner = 0;
	bool script_link = false; // tv.sh a link to the script beside it
	int status = 0;
	const char *verdict = "";
	// For each card: its first broken link (JSON key) and each link's
	// state, as the JSON gives them.
	std::vector<std::pair<const char *, const char *>> cards;
};

void PrintTo(const StatusCase &c, std::ostream *os)
{
	*os << c.name;
}

const char saa_script[] = "\nmodprobe saa7134\n";
const char ok_chain[] = "ok ok ok ok not-known ok ok";

// The desktop with the SAA7133 board working, made to break at BROKEN (a
// link's JSON key, or none) with the links' STATES; each case then changes
// what breaks it.
StatusCase desktop(const char *name, const char *broken, const char *states)
{
	StatusCase c;

	c.name = name;
	c.bus = { host_bridge, e1000, saa7133 };
	c.loaded = { "saa7134" };
	c.video = { "0000:00:05.0" };
	c.script = saa_script;
	c.status = broken ? 1 : 0;
	c.verdict = broken ? "broken" : "works";
	c.cards = { { broken, states } };
	return c;
}

std::vector<StatusCase> status_cases()
{
	const char *script_broken = "ok ok ok broken not-known ok ok";
	const char *driver_broken = "ok ok ok ok not-known broken broken";
	std::vector<StatusCase> v;
	auto add = [&v](const char *name, const char *broken,
			const char *states) -> StatusCase & {
		v.push_back(desktop(name, broken, states));
		return v.back();
	};

	add("working", nullptr, ok_chain);
	add("table_not_made_by_update", nullptr, ok_chain).saa7134data =
		"1131:7133 1043:4843 \"a board of my own\"\n";
	add("table_lacks_card_kernel_binds_it", "table",
	    "ok ok broken broken not-known ok ok")
		.saa7134data = "1131:7134 1131:* \"a SAA7134 board\"\n";
	add("hwconf_lacks_card", "hwconf",
	    "ok broken ok broken not-known ok ok")
		.listed = { host_bridge, e1000 };
	add("hwconf_missing", "hwconf", "ok broken ok broken not-known ok ok")
		.hwconf = false;
	add("script_stale", "start_script", script_broken).script =
		"\nmodprobe bttv\n";
	add("script_missing", "start_script", script_broken).script = "";
	add("script_not_roots", "start_script", script_broken).script_owner =
		1000;
	add("script_a_symbolic_link", "start_script", script_broken)
		.script_link = true;
	StatusCase &unloaded =
		add("module_not_loaded", "driver", driver_broken);
	unloaded.bus[2].driver = "";
	unloaded.loaded.clear();
	unloaded.video.clear();
	StatusCase &other =
		add("bound_to_another_driver", "driver", driver_broken);
	other.bus[2].driver = "vfio-pci";
	other.video.clear();
	StatusCase &none = add("bound_to_none", "driver", driver_broken);
	none.bus[2].driver = "";
	none.video.clear();
	StatusCase &local = add("local_board_no_alias_of_its_driver", "driver",
				driver_broken);
	local.bus = { host_bridge, bound(e1000, "") };
	local.video.clear();
	local.local = "8086:100e * \"QEMU e1000, standing in for a card\"\n";
	add("no_video_node", "device_nodes", "ok ok ok ok not-known ok broken")
		.video.clear();
	StatusCase &two = add("two_cards_two_families", nullptr, ok_chain);
	two.bus.push_back(bt878);
	two.loaded = { "bttv", "saa7134" };
	two.video = { "0000:00:05.0", "0000:00:06.0" };
	two.script = "\nmodprobe bttv\n";
	two.cards.push_back({ nullptr, ok_chain });
	StatusCase &no_card = add("no_tv_card", nullptr, ok_chain);
	no_card.bus = { host_bridge, e1000 };
	no_card.loaded.clear();
	no_card.video.clear();
	no_card.script = "";
	no_card.verdict = "no card";
	no_card.cards.clear();
	return v;
}

std::string entry_text(const PciFn &f)
{
	char buf[160];

	snprintf(buf, sizeof(buf),
		 "-\nclass: OTHER\nbus: PCI\nvendorId: %04x\ndeviceId: %04x\n"
		 "subVendorId: %04x\nsubDeviceId: %04x\n",
		 f.vendor, f.device, f.subvendor, f.subdevice);
	return buf;
}

void must(bool ok, const std::string &what)
{
	if (!ok)
		throw std::runtime_error(what + ": " + strerror(errno));
}

void set_time(const std::string &path)
{
	struct timespec t[2] = { { written, 0 }, { written, 0 } };

	must(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW) == 0,
	     "utimensat " + path);
}

// A character device node as udev makes it: root's, group video.
void device_node(const std::string &path, unsigned minor)
{
	must(mknod(path.c_str(), S_IFCHR | 0660, makedev(81, minor)) == 0,
	     "mknod " + path);
	must(chown(path.c_str(), 0, 44) == 0, "chown " + path);
	must(chmod(path.c_str(), 0660) == 0, "chmod " + path);
}

// The pieces one after the other.
std::string cat(std::initializer_list<std::string> parts)
{
	std::string s;

	for (const std::string &p : parts)
		s += p;
	return s;
}

void lay_out_system(const StatusCase &c, const std::string &root)
{
	lay_out_sysfs(c.bus, root + "/sys");
	for (const std::string &m : c.loaded)
		write_file(cat({ root, "/sys/module/", m, "/refcnt" }), "1\n");
	for (size_t i = 0; i < c.video.size(); i++) {
		std::string v = cat({ root, "/sys/bus/pci/devices/", c.video[i],
				      "/video4linux/" });
		std::string n = std::to_string(i);
		write_file(cat({ v, "video", n, "/dev" }),
			   cat({ "81:", n, "\n" }));
		write_file(cat({ v, "vbi", n, "/dev" }),
			   cat({ "81:1", n, "\n" }));
		write_file(root + "/dev/.keep", "");
		device_node(cat({ root, "/dev/video", n }), (unsigned)i);
		device_node(cat({ root, "/dev/vbi", n }), 10 + (unsigned)i);
	}
	write_file(root + "/proc/sys/kernel/osrelease",
		   std::string(release) + "\n");
	write_file(root + "/lib/modules/" + release + "/modules.alias",
		   read_file(import_fixtures + "/modules.alias"));
	// A file the kernel's package owns: the kernel counts as installed.
	write_file(root + "/lib/modules/" + release + "/modules.order", "");
	write_file(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
	write_file(root + "/etc/group", "root:x:0:\nvideo:x:44:\n");
	if (c.hwconf) {
		std::string text = TVCARDS_HWCONF_MARK "\n";
		for (const PciFn &f : c.listed.empty() ? c.bus : c.listed)
			text += entry_text(f);
		write_file(root + "/etc/sysconfig/hwconf", text);
		set_time(root + "/etc/sysconfig/hwconf");
	}
	if (!c.local.empty())
		write_file(root + "/etc/tvdetect/saa7134data.list", c.local);
	write_file(root + "/etc/recovery/.keep", "");
	ToolResult r = run_tool({ "update", "--root", root, "--pci-ids",
				  import_fixtures + "/pci.ids" });
	if (r.status != 0)
		throw std::runtime_error("tvcards update: " + r.err);
	if (!c.saa7134data.empty()) {
		write_file(root + "/saa.list", c.saa7134data);
		r = run_tool({ "build", root + "/saa.list", "-o",
			       root + "/etc/recovery/saa7134data" });
		if (r.status != 0)
			throw std::runtime_error("tvcards build: " + r.err);
	}
	write_file(root + "/etc/rc.d/.keep", "");
	if (!c.script.empty()) {
		const std::string script =
			root + (c.script_link ? "/etc/rc.d/kept.sh"
					      : "/etc/rc.d/tv.sh");
		write_file(script, c.script);
		if (c.script_link)
			must(symlink("kept.sh",
				     (root + "/etc/rc.d/tv.sh").c_str()) == 0,
			     "symlink");
		must(chmod(script.c_str(), 0644) == 0, "chmod " + script);
		must(chown(script.c_str(), c.script_owner, 0) == 0,
		     "chown " + script);
		set_time(script);
	}
}

class StatusTest : public testing::TestWithParam<StatusCase>
{
      protected:
	void SetUp() override
	{
		if (!TVCARDS_TEST_LIBPCI)
			GTEST_SKIP() << "built without libpci: no bus to read";
		REQUIRE_DEVICE_NODES();
		setenv("TZ", "UTC", 1);
	}
	TempDir tmp_;
	std::string root_ = tmp_.path();
};

TEST_P(StatusTest, TextAsExpectedAndJsonSaysTheSame)
{
	const StatusCase &c = GetParam();
	lay_out_system(c, root_);
	const std::vector<std::string> args = { "status", "--root", root_,
						"--pci-ids",
						import_fixtures + "/pci.ids" };

	ToolResult text = run_tool(args);
	EXPECT_EQ(text.status, c.status) << text.err;
	EXPECT_EQ(text.err, "");
	const std::string out =
		replace_all(replace_all(text.out, root_, "ROOT"),
			    import_fixtures, "FIXTURES");
	EXPECT_EQ(out, read_file(fixtures + "/" + c.name + ".txt"));

	std::vector<std::string> json_args = args;
	json_args.push_back("--json");
	ToolResult r = run_tool(json_args);
	EXPECT_EQ(r.status, c.status) << r.err;
	json j = json::parse(r.out);
	EXPECT_EQ(j["verdict"], c.verdict);
	EXPECT_EQ(j["exit_status"], c.status);
	EXPECT_EQ(j["root"], root_);
	ASSERT_EQ(j["cards"].size(), c.cards.size());
	for (size_t i = 0; i < c.cards.size(); i++) {
		const json &card = j["cards"][i];
		std::string states;
		for (const json &l : card["links"])
			states += (states.empty() ? "" : " ") +
				  replace_all(l["state"], " ", "-");
		EXPECT_EQ(states, c.cards[i].second) << "card " << i;
		if (c.cards[i].first == nullptr) {
			EXPECT_TRUE(card["broken_link"].is_null());
			EXPECT_TRUE(card["works"].get<bool>());
		} else {
			EXPECT_EQ(card["broken_link"], c.cards[i].first);
			EXPECT_FALSE(card["works"].get<bool>());
		}
		// The text names the card by the same address.
		EXPECT_NE(text.out.find(
				  "card " + card["address"].get<std::string>() +
				  ", family " +
				  std::to_string(card["family"].get<int>())),
			  std::string::npos);
	}
}

INSTANTIATE_TEST_SUITE_P(Systems, StatusTest, testing::ValuesIn(status_cases()),
			 [](const testing::TestParamInfo<StatusCase> &info) {
				 return std::string(info.param.name);
			 });

// Facts the JSON gives besides the states, for monitoring: where a record
// came from, the device nodes, the driver bound.
TEST(StatusJson, FactsOfAWorkingCard)
{
	if (!TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built without libpci: no bus to read";
	REQUIRE_DEVICE_NODES();
	setenv("TZ", "UTC", 1);
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out_system(status_cases()[0], root);
	ToolResult r = run_tool({ "status", "--root", root, "--json",
				  "--pci-ids", import_fixtures + "/pci.ids" });
	ASSERT_EQ(r.status, 0) << r.err;
	json links = json::parse(r.out)["cards"][0]["links"];
	EXPECT_EQ(links[0]["ids"], "1131:7133 1043:4843");
	EXPECT_EQ(links[0]["subsystem_name"], "TV-FM 7133");
	EXPECT_EQ(links[1]["line"], 19);
	EXPECT_EQ(links[1]["written"], (long long)written);
	EXPECT_EQ(links[2]["origin"], "kernel alias");
	EXPECT_EQ(links[2]["alias"],
		  "pci:v00001131d00007133sv00001043sd00004843bc*sc*i*");
	EXPECT_EQ(links[2]["from"]["line"], 15);
	EXPECT_EQ(links[3]["text"], saa_script);
	EXPECT_TRUE(links[3]["boot_runs_it"].get<bool>());
	EXPECT_EQ(links[4]["why"], "not asked with --root");
	EXPECT_EQ(links[5]["bound"], "saa7134");
	EXPECT_EQ(links[6]["nodes"][0]["path"], "/dev/vbi0");
	EXPECT_EQ(links[6]["nodes"][0]["mode"], "crw-rw----");
	EXPECT_EQ(links[6]["nodes"][0]["group"], "video");
}

// Without a PCI bus to read the chain cannot start: said, not aborted.
TEST(StatusText, NoBusIsBrokenNotAnAbort)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	ToolResult r = run_tool({ "status", "--root", root });
	std::string want =
		TVCARDS_TEST_LIBPCI
			? "bus: cannot be read: ROOT/sys/bus/pci/devices: No "
			  "such file or directory\n"
			: "bus: cannot be read: built without libpci, cannot "
			  "read the PCI bus\n";
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(replace_all(r.out, root, "ROOT"),
		  want + "verdict: the PCI bus cannot be read\n");
}

TEST(StatusUsage, BadUsageIsTwo)
{
	for (const std::vector<std::string> &args :
	     std::vector<std::vector<std::string>>{ { "status", "extra" },
						    { "status", "--root" },
						    { "status", "--root", "" },
						    { "status", "--bogus" } }) {
		ToolResult r = run_tool(args);
		EXPECT_EQ(r.status, 2) << args.back();
		EXPECT_EQ(r.out, "");
	}
	ToolResult help = run_tool({ "status", "--help" });
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("Exit status: 0 every TV card works"),
		  std::string::npos);
}

} // namespace
