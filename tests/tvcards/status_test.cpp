// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards status on fake systems, one for each state of each link of a
// card's chain: the text compared whole with the expected text kept beside
// the test (status/CASE.txt), the JSON parsed and checked on the same
// systems, and the Prometheus metrics checked by promtool and against the
// same states (and, for a few, compared whole with status/CASE.prom).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "detect_module.h"
#include "facts.h"
#include "fake_etc.h"
#include "model/import.h"
#include "model/status/bus.h"
#include "model/status/link_type.h"
#include "model/status_prometheus.h"
#include "privileges.h"
#include "shared/exitcodes.h"
#include "shared/file_io.h"
#include "shared/json_text.h"
#include "shared/marks.h"
#include "shared/text.h"
#include "sysfs_tree.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace status_test
{

using namespace tvcards;

using nlohmann::json;

namespace
{

const std::string fixtures = TVCARDS_STATUS_FIXTURES;
const std::string schema = TVCARDS_STATUS_SCHEMA;
const std::string import_fixtures = TVCARDS_IMPORT_FIXTURES;
const std::string board_fixtures = TVCARDS_BOARD_FIXTURES;
// Prometheus' own checker of the exposition format; "" where the build
// found none.
const std::string promtool = TVCARDS_PROMTOOL;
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
// Its audio function, of a board snd-bt87x lists.
const PciFn bt878_audio = { 0,	    0,	    6,	    1,	      0x109e,
			    0x0878, 0x0070, 0x13eb, 0x048000, "snd_bt87x" };
// A board snd-bt87x does not list, and a DVB card's, which bt878 takes.
const PciFn bt878_unknown = { 0,      0,      6,      0,	0x109e,
			      0x036e, 0x1461, 0x0002, 0x040000, "bttv" };
const PciFn bt878_unknown_audio = { 0,	    0,	    6,	    1,	      0x109e,
				    0x0878, 0x1461, 0x0002, 0x048000, "" };
const PciFn bt878_dvb = { 0,	  0,	  6,	  0,	    0x109e,
			  0x036e, 0x0071, 0x0101, 0x040000, "bttv" };
const PciFn bt878_dvb_audio = { 0,	0,	6,	1,	  0x109e,
				0x0878, 0x0071, 0x0101, 0x048000, "bt878" };
// A cx88 card's video, audio and MPEG functions.
const PciFn cx8800 = { 0,      0,      7,      0,	 0x14f1,
		       0x8800, 0x0070, 0x9002, 0x040000, "cx8800" };
const PciFn cx8801 = { 0,      0,      7,      1,	 0x14f1,
		       0x8801, 0x0070, 0x9002, 0x048000, "cx88_audio" };
const PciFn cx8802 = { 0,      0,      7,      2,	 0x14f1,
		       0x8802, 0x0070, 0x9002, 0x048000, "cx8802" };
// A second saa7134 board, and a chip without sound.
const PciFn saa7133_b = { 0,	  0x0,	  0x6,	  0x0,	    0x1131,
			  0x7133, 0x0070, 0x670a, 0x048000, "saa7134" };
const PciFn saa7130 = { 0,	0x0,	0x5,	0x0,	  0x1131,
			0x7130, 0x5168, 0x0138, 0x048000, "saa7134" };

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
	std::string saa_listing; // a listing the table is built from instead
	std::string script; // /etc/rc.d/tv.sh; empty: none
	uid_t script_owner = 0;
	bool script_link = false; // tv.sh a link to the script beside it
	// Changes made after the layout: what breaks the system in a way
	// the fields above do not say.
	std::function<void(const std::string &root)> tweak;
	bool as_nobody = false; // run as another user than root
	std::string pci_ids; // status's own pci.ids; empty: the fixture's
	// /dev/kmsg: these logs one after the other, none for none, or a
	// named pipe for "fifo"
	std::vector<std::string> kmsg;
	std::string modprobe; // /etc/modprobe.d/tv.conf
	std::string card_param; // the driver's card parameter
	bool i2c = false; // the card has I2C bus 1
	// Functions (addresses) with an ALSA card that a driver made, in the
	// cards' order after those saa7134-alsa makes: one for each card in
	// VIDEO that is a saa7134 chip with sound, when "saa7134_alsa" is in
	// LOADED.
	std::vector<std::string> sound;
	std::vector<std::string> radio; // cards with a radio device and node
	// Cards with an rc device of their own, with its input device.
	std::vector<std::string> remote;
	int status = 0;
	const char *verdict = "";
	// For each card: its first broken link (JSON key) and each link's
	// state, as the JSON gives them.
	std::vector<std::pair<const char *, const char *>> cards;
	// For each card: the states of the links after the chain, the
	// card's functions (sound, remote, radio), as the JSON gives them.
	std::vector<const char *> functions;
	// DVB adapters as dvb-core makes them, with their nodes: the PCI
	// function (address) and the adapter's number.
	std::vector<std::pair<std::string, int>> dvb;
	// Tuners the tuner module took: the function and the client's
	// address on its I2C bus 1.
	std::vector<std::pair<std::string, unsigned>> tuners;
	// For each card: the DVB and tuner links' states, which stand after
	// the sound link; none given: "not-present ok".
	std::vector<const char *> dvb_tuner;
	// Where the tweak changes the tables or what update reads: whether
	// the saa7134 table keeps its time, and the saa7134 and bttv tables'
	// tvdetect_table_up_to_date ("" for no series); none given: as laid
	// out.
	bool table_kept = true;
	const char *saa_up_to_date = nullptr, *bt_up_to_date = nullptr;
};

// The states of card I's links as the JSON gives them, one word each.
std::string states_of(const StatusCase &c, size_t i)
{
	std::string f =
		i < c.functions.size() ? c.functions[i] : "(none given)";
	const std::string dvb_tuner =
		i < c.dvb_tuner.size() ? c.dvb_tuner[i] : "not-present ok";
	const size_t sound = f.find(' ');
	f.insert(sound == std::string::npos ? f.size() : sound,
		 " " + dvb_tuner);
	return std::string(c.cards[i].second) + " " + f;
}

void PrintTo(const StatusCase &c, std::ostream *os)
{
	*os << c.name;
}

const char saa_script[] = "\n" TVDETECT_FAMILY2_COMMAND "\n";
const char ok_chain[] = "ok ok ok ok not-known ok ok ok";
// The desktop's board has sound, and neither a remote nor a radio.
const char function_states[] = "ok not-present not-present";
// Without its driver the card has no sound, and whether it has the rest
// is not known.
const char function_states_no_driver[] = "broken not-known not-known";

// The desktop with the SAA7133 board working, made to break at BROKEN (a
// link's JSON key, or none) with the links' STATES; each case then changes
// what breaks it.
StatusCase desktop(const char *name, const char *broken, const char *states)
{
	StatusCase c;

	c.name = name;
	c.bus = { host_bridge, e1000, saa7133 };
	c.loaded = { "saa7134", "saa7134_alsa" };
	c.video = { "0000:00:05.0" };
	c.script = saa_script;
	c.kmsg = { "saa7134-known.kmsg", "../functions/saa7134-tuner.kmsg" };
	c.tuners = { { "0000:00:05.0", 0x4b } };
	c.status = broken ? 1 : 0;
	c.verdict = broken ? "broken" : "works";
	c.cards = { { broken, states } };
	c.functions = { function_states };
	return c;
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

// The pieces one after the other.
std::string cat(std::initializer_list<std::string> parts)
{
	std::string s;

	for (const std::string &p : parts)
		s += p;
	return s;
}

// A character device node as udev makes it: root's, group video (audio
// for a sound device, input for an input device).
void device_node(const std::string &path, unsigned minor, unsigned major = 81)
{
	const unsigned gid = major == 116 ? 29 : major == 13 ? 104 : 44;

	write_file(path.substr(0, path.rfind('/')) + "/.keep", "");
	must(mknod(path.c_str(), S_IFCHR | 0660, makedev(major, minor)) == 0,
	     "mknod " + path);
	must(chown(path.c_str(), 0, gid) == 0, "chown " + path);
	must(chmod(path.c_str(), 0660) == 0, "chmod " + path);
}

// The node udev makes for the device whose dev file (MAJOR:MINOR) is at
// SYSFS_DEV, unless there is one.
void node_of(const std::string &path, const std::string &sysfs_dev)
{
	const std::string number = read_file(sysfs_dev);
	char *end;
	const unsigned long ma = strtoul(number.c_str(), &end, 10);
	const unsigned long mi = strtoul(end + 1, &end, 10);

	if (access(path.c_str(), F_OK) != 0)
		device_node(path, (unsigned)mi, (unsigned)ma);
}

std::string real_path(const std::string &path)
{
	char *r = realpath(path.c_str(), nullptr);
	if (r == nullptr)
		throw std::runtime_error("realpath " + path);
	std::string s = r;
	free(r);
	return s;
}

unsigned hex_in(const std::string &path)
{
	return (unsigned)std::stoul(read_file(path), nullptr, 16);
}

// The ALSA card that the sound driver of the function at ADDRESS makes,
// numbered as the next free one, and its nodes as udev makes them.
// Adapter ADAPTER of the function at ADDRESS, as dvb-core makes it, and
// its nodes as udev makes them.
void dvb_adapter(const std::string &root, const std::string &address,
		 int adapter)
{
	const std::string a = std::to_string(adapter);
	const unsigned first = 3 * (unsigned)adapter;

	lay_out_dvb(real_path(root + "/sys/bus/pci/devices/" + address),
		    adapter, first, real_path(root + "/sys"));
	write_file(root + "/dev/dvb/adapter" + a + "/.keep", "");
	unsigned minor = first;
	for (const char *type : { "frontend0", "demux0", "dvr0" })
		device_node(cat({ root, "/dev/dvb/adapter", a, "/", type }),
			    minor++, 212);
}

void sound_card(const std::string &root, const std::string &address)
{
	const std::string sys = real_path(root + "/sys");
	const std::string dir =
		real_path(root + "/sys/bus/pci/devices/" + address);
	const unsigned vendor = hex_in(dir + "/vendor");
	int n = 0;

	while (access(cat({ sys, "/class/sound/card", std::to_string(n) })
			      .c_str(),
		      F_OK) == 0)
		n++;
	const std::string c = "C" + std::to_string(n);
	std::vector<std::string> pcms = { "pcm" + c + "D0c" };
	// snd-bt87x makes a digital and an analog capture device.
	if (vendor == 0x109e)
		pcms.push_back("pcm" + c + "D1c");
	lay_out_sound(dir, n,
		      vendor == 0x109e	 ? "Bt87x"
		      : vendor == 0x14f1 ? "CX88x"
					 : "SAA7134",
		      pcms, 2 + 8 * (unsigned)n, sys);
	pcms.push_back("control" + c);
	for (const std::string &d : pcms)
		node_of(cat({ root, "/dev/snd/", d }),
			cat({ dir, "/sound/card", std::to_string(n), "/", d,
			      "/dev" }));
}

// The rc device of the receiver at DIR (a function or an I2C client, its
// real path), with its input device and event node.
void rc_device(const std::string &root, const std::string &dir,
	       const std::string &protocols)
{
	const std::string sys = real_path(root + "/sys");
	int n = 0;

	while (access(cat({ sys, "/class/rc/rc", std::to_string(n) }).c_str(),
		      F_OK) == 0)
		n++;
	const std::string rc = dir + "/rc/rc" + std::to_string(n);
	const std::string input = std::to_string(5 + n);
	lay_out_rc(dir, n, protocols, 5 + n, sys);
	node_of(root + "/dev/input/event" + input,
		cat({ rc, "/input", input, "/event", input, "/dev" }));
}

// What rc-core shows for saa7134's own raw IR receiver with its keymap's
// protocol.
const char raw_protocols[] = "rc-5 [nec] rc-6 jvc sony rc-5-sz sanyo sharp "
			     "mce_kbd xmp imon rc-mm [lirc]\n";

// The PCI function's directory in the fake sysfs.
std::string device_dir(const std::string &root, const char *address)
{
	return root + "/sys/bus/pci/devices/" + address;
}

// saa7134-alsa holds saa7134, as the kernel's modules.dep and sysfs say.
void alsa_holds_saa7134(const std::string &root)
{
	write_file(root + "/sys/module/saa7134/holders/saa7134_alsa", "");
	write_file(root + "/lib/modules/" + release + "/modules.dep",
		   "kernel/drivers/media/pci/saa7134/saa7134.ko:\n"
		   "kernel/drivers/media/pci/saa7134/saa7134-alsa.ko: "
		   "kernel/drivers/media/pci/saa7134/saa7134.ko\n");
}

std::vector<StatusCase> status_cases()
{
	const char *script_broken = "ok ok ok broken not-known ok ok ok";
	const char *driver_broken =
		"ok ok ok ok not-known broken not-known broken";
	const char *board_broken = "ok ok ok ok not-known ok broken ok";
	const char *log_unread = "ok ok ok ok not-known ok not-known ok";
	std::vector<StatusCase> v;
	auto add = [&v](const char *name, const char *broken,
			const char *states) -> StatusCase & {
		v.push_back(desktop(name, broken, states));
		return v.back();
	};

	add("working", nullptr, ok_chain);
	add("table_not_made_by_update", nullptr, ok_chain).saa_listing =
		"1131:7133 1043:4843 \"a board of my own\"\n";
	add("table_lacks_card_kernel_binds_it", "table",
	    "ok ok broken broken not-known ok ok ok")
		.saa_listing = "1131:7134 1131:* \"a SAA7134 board\"\n";
	add("hwconf_lacks_card", "hwconf",
	    "ok broken ok broken not-known ok ok ok")
		.listed = { host_bridge, e1000 };
	add("hwconf_missing", "hwconf",
	    "ok broken ok broken not-known ok ok ok")
		.hwconf = false;
	add("script_stale", "start_script", script_broken).script =
		"\n" TVDETECT_FAMILY0_COMMAND "\n";
	add("script_missing", "start_script", script_broken).script = "";
	add("script_not_roots", "start_script", script_broken).script_owner =
		1000;
	add("script_a_symbolic_link", "start_script", script_broken)
		.script_link = true;
	// Root's, but its group may write it: the boot refuses it too.
	add("script_group_writable", "start_script", script_broken).tweak =
		[](const std::string &root) {
			must(chmod((root + TVDETECT_START_SCRIPT).c_str(),
				   0664) == 0,
			     "chmod");
		};
	StatusCase &unloaded =
		add("module_not_loaded", "driver", driver_broken);
	unloaded.bus[2].driver = "";
	unloaded.loaded.clear();
	unloaded.video.clear();
	unloaded.functions = { function_states_no_driver };
	StatusCase &other =
		add("bound_to_another_driver", "driver", driver_broken);
	other.bus[2].driver = "vfio-pci";
	other.video.clear();
	other.functions = { function_states_no_driver };
	StatusCase &none = add("bound_to_none", "driver", driver_broken);
	none.bus[2].driver = "";
	none.video.clear();
	none.functions = { function_states_no_driver };
	StatusCase &local = add("local_board_no_alias_of_its_driver", "driver",
				driver_broken);
	local.bus = { host_bridge, bound(e1000, "") };
	local.video.clear();
	local.functions = { function_states_no_driver };
	local.local = "8086:100e * \"QEMU e1000, standing in for a card\"\n";
	add("no_video_node", "device_nodes",
	    "ok ok ok ok not-known ok ok broken")
		.video.clear();
	v.back().functions = { "broken not-present not-known" };
	StatusCase &two = add("two_cards_two_families", nullptr, ok_chain);
	two.bus.push_back(bt878);
	two.loaded = { "bttv", "saa7134", "saa7134_alsa" };
	two.video = { "0000:00:05.0", "0000:00:06.0" };
	two.script = "\n" TVDETECT_FAMILY0_COMMAND "\n";
	two.kmsg = { "saa7134-known.kmsg", "bttv.kmsg" };
	two.cards.push_back({ nullptr, ok_chain });
	two.functions.push_back("not-present not-present not-present");
	add("hwconf_entry_without_sub_ids", nullptr, ok_chain).listed = {
		host_bridge, e1000, bound(saa7133, "")
	};
	v.back().listed[2].subvendor = 0;
	v.back().listed[2].subdevice = 0;
	add("script_with_more_than_its_line", "start_script", script_broken)
		.script = "\n" TVDETECT_FAMILY2_COMMAND "\nrm -rf /home\n";
	add("script_a_directory", "start_script", script_broken).tweak =
		[](const std::string &root) {
			must(mkdir((root + TVDETECT_START_SCRIPT).c_str(),
				   0755) == 0 ||
				     errno == EEXIST,
			     "mkdir");
		};
	v.back().script = "";
	add("node_of_another_device", "device_nodes",
	    "ok ok ok ok not-known ok ok broken")
		.tweak = [](const std::string &root) {
		must(unlink((root + "/dev/video0").c_str()) == 0, "unlink");
		device_node(root + "/dev/video0", 3, 1);
	};
	// Whatever sysfs names stays text, and a pasted fix runs no more than
	// it says.
	StatusCase &hostile = add("bound_to_a_driver_with_a_hostile_name",
				  "driver", driver_broken);
	// A backslash of the name's own is no escape: \x5c.
	hostile.bus[2].driver = "x;touch pwned\\x1b\x1b[2J\n";
	hostile.video.clear();
	hostile.functions = { function_states_no_driver };
	add("node_with_a_hostile_name", "device_nodes",
	    "ok ok ok ok not-known ok ok broken")
		.tweak = [](const std::string &root) {
		const std::string name = "video9'$(id)\\x07\x1b]0;\xff\x07";
		write_file(device_dir(root, "0000:00:05.0") + "/video4linux/" +
				   name + "/dev",
			   "81:9\n");
		write_file(root + "/dev/" + name, "");
	};
	// A card no table and no alias names is a card all the same when
	// one of the drivers holds it.
	StatusCase &unknown =
		add("unknown_board_bound_to_saa7134", "table",
		    "ok ok broken broken not-known ok not-known ok");
	unknown.bus = { host_bridge, bound(e1000, "saa7134") };
	unknown.video = { "0000:00:03.0" };
	unknown.functions = { "broken not-present not-present" };
	StatusCase &built_in =
		add("driver_built_into_the_kernel", "driver", driver_broken);
	built_in.bus = { host_bridge, bound(e1000, "") };
	built_in.loaded.clear();
	built_in.video.clear();
	built_in.functions = { function_states_no_driver };
	built_in.local = "8086:100e * \"QEMU e1000, standing in for a card\"\n";
	built_in.tweak = [](const std::string &root) {
		write_file(root + "/lib/modules/" + release +
				   "/modules.builtin",
			   "kernel/drivers/media/pci/saa7134/saa7134.ko\n");
	};
	const char *no_nodes = "ok ok ok ok not-known ok ok broken";
	StatusCase &two_broken =
		add("two_cards_both_broken", "device_nodes", no_nodes);
	two_broken.bus.push_back(bt878);
	two_broken.loaded = { "bttv", "saa7134" };
	two_broken.video.clear();
	two_broken.script = "\n" TVDETECT_FAMILY0_COMMAND "\n";
	two_broken.kmsg = { "saa7134-known.kmsg", "bttv.kmsg" };
	two_broken.cards = { { "device_nodes", no_nodes },
			     { "device_nodes", no_nodes } };
	two_broken.functions = { "broken not-present not-known",
				 "not-present not-present not-known" };
	StatusCase &names = add("pci_ids_with_a_bad_line", nullptr, ok_chain);
	names.pci_ids = "8086  Intel Corporation\n\tbad\x1b[31m\n";
	StatusCase &nobody =
		add("hwconf_only_root_may_read", nullptr,
		    "ok not-known ok not-known not-known ok ok ok");
	nobody.as_nobody = true;
	nobody.status = TVCARDS_EXIT_NOT_KNOWN;
	nobody.verdict = "not known";
	nobody.tweak = [](const std::string &root) {
		must(chmod((root + TVDETECT_HWCONF).c_str(), 0600) == 0,
		     "chmod");
	};
	StatusCase &odd = add("device_without_a_vendor_file", nullptr, "");
	odd.tweak = [](const std::string &root) {
		must(unlink((device_dir(root, "0000:00:03.0") + "/vendor")
				    .c_str()) == 0,
		     "unlink");
	};
	odd.status = TVCARDS_EXIT_NOT_KNOWN;
	odd.verdict = "not known";
	odd.cards.clear();
	StatusCase &unread =
		add("nothing_names_a_card_can_be_read", nullptr, "");
	unread.bus = { host_bridge, e1000 };
	unread.loaded.clear();
	unread.video.clear();
	unread.script = "";
	unread.tweak = [](const std::string &root) {
		for (const char *f :
		     { TVDETECT_FAMILY0_PATH, TVDETECT_FAMILY1_PATH,
		       TVDETECT_FAMILY2_PATH })
			must(unlink((root + f).c_str()) == 0, "unlink");
		must(unlink((root + "/lib/modules/" + release +
			     "/modules.alias")
				    .c_str()) == 0,
		     "unlink");
	};
	// Nothing there could name a card that the system loads a driver
	// for: no card, with what could not be read as notes.
	unread.verdict = "no card";
	unread.cards.clear();
	unread.functions.clear();
	// What update reads is gone: whether its tables are its own is not
	// known.
	unread.table_kept = false;
	unread.saa_up_to_date = unread.bt_up_to_date = "";
	const StatusCase no_tv = unread;
	auto add_no_tv = [&v, &no_tv](const char *name) -> StatusCase & {
		v.push_back(no_tv);
		v.back().name = name;
		return v.back();
	};
	// A container without the running kernel's modules: no TV driver
	// loads there.
	StatusCase &no_modules = add_no_tv("kernel_modules_missing");
	no_modules.table_kept = true;
	no_modules.tweak = [](const std::string &root) {
		must(run_program(
			     { "rm", "-r", root + "/lib/modules/" + release })
				     .status == 0,
		     "rm");
	};
	// A kernel whose aliases name no card of a family: its table, made
	// by update, holds no record.
	StatusCase &no_record = add_no_tv("table_of_no_record");
	no_record.saa_up_to_date = "0";
	no_record.bt_up_to_date = "1";
	no_record.tweak = [](const std::string &root) {
		const std::string table = root + TVDETECT_FAMILY2_PATH;
		std::string head =
			read_file(table).substr(0, sizeof(TVSETFILEHEAD));
		memset(&head[offsetof(TVSETFILEHEAD, infonum)], 0,
		       sizeof(int32_t));
		write_file(table, head);
	};
	// A line of a PCI class, which no record can hold, leaves the rest
	// of the list to say what it says.
	StatusCase &class_line = add_no_tv("alias_list_with_a_class_line");
	class_line.table_kept = true;
	class_line.tweak = [](const std::string &root) {
		const std::string list =
			root + "/lib/modules/" + release + "/modules.alias";
		write_file(
			list,
			read_file(list) +
				"alias pci:v00001131d00007133sv*sd*bc04sc80i* "
				"saa7134\n");
	};
	// A sysfs of buses without a PCI one: a machine that has none.
	StatusCase &no_pci = add_no_tv("no_pci_bus");
	no_pci.table_kept = true;
	no_pci.saa_up_to_date = no_pci.bt_up_to_date = nullptr;
	no_pci.tweak = [](const std::string &root) {
		must(run_program({ "rm", "-r", root + "/sys/bus/pci" })
				     .status == 0,
		     "rm");
	};
	// Without the running kernel's aliases, the shipped list still names
	// a card that nothing else does.
	StatusCase &shipped =
		add("shipped_list_names_the_card", "table",
		    "ok ok broken broken not-known broken not-known broken");
	shipped.functions = { "broken not-present not-known" };
	shipped.dvb_tuner = { "not-known not-known" };
	// update would make its tables from the shipped list now, not from
	// the kernel's list the one there came from.
	shipped.bt_up_to_date = "0";
	shipped.loaded.clear();
	shipped.video.clear();
	shipped.script = "";
	shipped.kmsg.clear();
	shipped.tuners.clear();
	shipped.saa_listing = "1131:7134 1131:* \"a SAA7134 board\"\n";
	shipped.tweak = [](const std::string &root) {
		const std::string modules = root + "/lib/modules/" + release;
		write_file(root + "/usr/share/tvdetect/modules.alias",
			   read_file(modules + "/modules.alias"));
		must(run_program({ "rm", "-r", modules }).status == 0, "rm");
	};
	// What another user cannot read could name a card: root can tell.
	StatusCase &hidden_table = add_no_tv("table_only_root_may_read");
	hidden_table.as_nobody = true;
	hidden_table.status = TVCARDS_EXIT_NOT_KNOWN;
	hidden_table.verdict = "not known";
	hidden_table.tweak = [](const std::string &root) {
		must(chmod((root + TVDETECT_FAMILY2_PATH).c_str(), 0600) == 0,
		     "chmod");
	};
	// A FIFO where the hardware list should be is refused, never waited
	// on, and taken away by the fix.
	add("hwconf_a_fifo", "hwconf", "ok broken ok broken not-known ok ok ok")
		.tweak = [](const std::string &root) {
		const std::string hwconf = root + TVDETECT_HWCONF;
		must(unlink(hwconf.c_str()) == 0, "unlink");
		must(mkfifo(hwconf.c_str(), 0644) == 0, "mkfifo");
		set_time(hwconf);
	};
	// An absolute link resolves inside the root, as it would on that
	// system: what lies outside is never read.
	add("script_linked_out_of_the_root", "start_script", script_broken)
		.tweak = [](const std::string &root) {
		static TempDir outside;
		write_file(outside.path() + "/" TVDETECT_START_SCRIPT_NAME,
			   "\nmodprobe OUTSIDE\n");
		must(unlink((root + TVDETECT_START_SCRIPT).c_str()) == 0,
		     "unlink");
		must(symlink((outside.path() + "/" TVDETECT_START_SCRIPT_NAME)
				     .c_str(),
			     (root + TVDETECT_START_SCRIPT).c_str()) == 0,
		     "symlink");
	};
	// saa7134-alsa holds saa7134: the fix removes it first.
	StatusCase &board = add("board_unknown", "board", board_broken);
	board.kmsg = { "saa7134-unknown.kmsg" };
	board.loaded = { "saa7134", "saa7134_alsa" };
	board.tweak = alsa_holds_saa7134;
	StatusCase &fw = add("firmware_not_loaded", "board", board_broken);
	fw.kmsg = { "saa7134-firmware.kmsg" };
	fw.i2c = true;
	fw.modprobe = "options saa7134 card=53 tuner=54\n";
	fw.card_param = "53,-1,-1,-1\n";
	add("kernel_log_missing", nullptr, log_unread).kmsg.clear();
	add("kernel_log_a_pipe", nullptr, log_unread).kmsg = { "fifo" };
	StatusCase &no_card = add("no_tv_card", nullptr, ok_chain);
	no_card.bus = { host_bridge, e1000 };
	no_card.loaded.clear();
	no_card.video.clear();
	no_card.script = "";
	no_card.verdict = "no card";
	no_card.cards.clear();
	no_card.functions.clear();
	// The card's functions: sound, remote and radio, each in each state,
	// for each family.
	StatusCase &mute = add("saa7134_video_but_no_sound", "sound", ok_chain);
	mute.loaded = { "saa7134" };
	mute.functions = { "broken not-present not-present" };
	add("sound_node_missing", "sound", ok_chain).tweak =
		[](const std::string &root) {
			must(unlink((root + "/dev/snd/pcmC0D0c").c_str()) == 0,
			     "unlink");
		};
	v.back().functions = { "broken not-present not-present" };
	StatusCase &s7130 = add("saa7130_has_no_sound", nullptr, ok_chain);
	s7130.bus = { host_bridge, e1000, saa7130 };
	s7130.local = "1131:7130 5168:0138 \"a SAA7130 board\"\n";
	s7130.functions = { "not-present not-present not-present" };
	add("radio", nullptr, ok_chain).radio = { "0000:00:05.0" };
	v.back().functions = { "ok not-present ok" };
	StatusCase &no_radio_node = add("radio_node_missing", "device_nodes",
					"ok ok ok ok not-known ok ok broken");
	no_radio_node.radio = { "0000:00:05.0" };
	no_radio_node.functions = { "ok not-present broken" };
	no_radio_node.tweak = [](const std::string &root) {
		must(unlink((root + "/dev/radio0").c_str()) == 0, "unlink");
	};
	add("remote", nullptr, ok_chain).remote = { "0000:00:05.0" };
	v.back().functions = { "ok ok not-present" };
	StatusCase &deaf =
		add("remote_decodes_no_protocol", "remote", ok_chain);
	deaf.remote = { "0000:00:05.0" };
	deaf.functions = { "ok broken not-present" };
	deaf.tweak = [](const std::string &root) {
		write_file(root + "/sys/class/rc/rc0/protocols",
			   "rc-5 nec rc-6 jvc sony [lirc]\n");
	};
	StatusCase &no_event =
		add("remote_event_node_missing", "remote", ok_chain);
	no_event.remote = { "0000:00:05.0" };
	no_event.functions = { "ok broken not-present" };
	no_event.tweak = [](const std::string &root) {
		must(unlink((root + "/dev/input/event5").c_str()) == 0,
		     "unlink");
	};
	// What the sound driver's sysfs holds stays text.
	add("sound_card_with_a_hostile_id", nullptr, ok_chain).tweak =
		[](const std::string &root) {
			write_file(real_path(device_dir(root, "0000:00:05.0")) +
					   "/sound/card0/id",
				   "SAA'$(id)\x1b]0;\xff\x07\n");
		};
	StatusCase &sound_hidden =
		add("sound_only_root_may_read", nullptr, ok_chain);
	sound_hidden.as_nobody = true;
	sound_hidden.status = TVCARDS_EXIT_NOT_KNOWN;
	sound_hidden.verdict = "not known";
	sound_hidden.functions = { "not-known not-present not-present" };
	sound_hidden.tweak = [](const std::string &root) {
		must(chmod((real_path(device_dir(root, "0000:00:05.0")) +
			    "/sound")
				   .c_str(),
			   0700) == 0,
		     "chmod");
	};
	StatusCase &ir =
		add("remote_receiver_without_its_driver", "remote", ok_chain);
	ir.functions = { "ok broken not-present" };
	ir.tweak = [](const std::string &root) {
		lay_out_i2c_client(real_path(device_dir(root, "0000:00:05.0")),
				   1, 0x47, "ir_video", "",
				   real_path(root + "/sys"));
	};
	StatusCase &ir_ok = add("remote_on_the_i2c_bus", nullptr, ok_chain);
	ir_ok.loaded.push_back("ir_kbd_i2c");
	ir_ok.functions = { "ok ok not-present" };
	ir_ok.tweak = [](const std::string &root) {
		rc_device(root,
			  lay_out_i2c_client(
				  real_path(device_dir(root, "0000:00:05.0")),
				  1, 0x47, "ir_video", "ir-kbd-i2c",
				  real_path(root + "/sys")),
			  "[rc-5]\n");
	};
	StatusCase &rc_hidden =
		add("remote_only_root_may_read", nullptr, ok_chain);
	rc_hidden.remote = { "0000:00:05.0" };
	rc_hidden.as_nobody = true;
	rc_hidden.status = TVCARDS_EXIT_NOT_KNOWN;
	rc_hidden.verdict = "not known";
	rc_hidden.functions = { "ok not-known not-present" };
	rc_hidden.tweak = [](const std::string &root) {
		must(chmod((root + "/sys/class/rc").c_str(), 0700) == 0,
		     "chmod");
	};
	// A Bt878's sound is its second function's, which snd-bt87x takes
	// for the boards it lists (any with load_all=1), and bt878 on a DVB
	// card.
	auto bt_card = [&add](const char *name, const char *broken,
			      const PciFn &video,
			      const PciFn &audio) -> StatusCase & {
		StatusCase &c = add(name, broken, ok_chain);
		c.bus = { host_bridge, e1000, video, audio };
		c.loaded = { "bttv" };
		c.video = { "0000:00:06.0" };
		c.script = "\n" TVDETECT_FAMILY0_COMMAND "\n";
		c.kmsg = { "bttv.kmsg" };
		return c;
	};
	StatusCase &bt_ok = bt_card("bt878_sound", nullptr, bt878, bt878_audio);
	bt_ok.loaded.push_back("snd_bt87x");
	bt_ok.sound = { "0000:00:06.1" };
	StatusCase &untaken = bt_card("bt878_audio_function_no_driver_took",
				      "sound", bt878, bound(bt878_audio, ""));
	untaken.functions = { "broken not-present not-present" };
	StatusCase &refused =
		bt_card("bt878_unknown_board_snd_bt87x_refused", "sound",
			bt878_unknown, bt878_unknown_audio);
	refused.loaded.push_back("snd_bt87x");
	refused.functions = { "broken not-present not-present" };
	// snd-bt87x loaded without load_all.
	const auto load_all_off = [](const std::string &root) {
		write_file(root + "/sys/module/snd_bt87x/parameters/load_all",
			   "N\n");
	};
	refused.tweak = load_all_off;
	StatusCase &not_reloaded =
		bt_card("bt878_load_all_set_but_not_reloaded", "sound",
			bt878_unknown, bt878_unknown_audio);
	not_reloaded.loaded.push_back("snd_bt87x");
	not_reloaded.modprobe = "options snd-bt87x load_all=1\n";
	not_reloaded.functions = { "broken not-present not-present" };
	not_reloaded.tweak = load_all_off;
	StatusCase &load_all =
		bt_card("bt878_unknown_board_with_load_all", nullptr,
			bt878_unknown, bound(bt878_unknown_audio, "snd_bt87x"));
	load_all.loaded.push_back("snd_bt87x");
	load_all.modprobe = "options snd-bt87x load_all=1\n";
	load_all.sound = { "0000:00:06.1" };
	load_all.kmsg.push_back("snd-bt87x.kmsg");
	load_all.tweak = [](const std::string &root) {
		write_file(root + "/sys/module/snd_bt87x/parameters/load_all",
			   "Y\n");
	};
	StatusCase &dvb = bt_card("bt878_dvb_card_has_no_sound", nullptr,
				  bt878_dvb, bt878_dvb_audio);
	dvb.loaded.push_back("bt878");
	dvb.functions = { "not-present not-present not-present" };
	// The board link knows nothing of them: the log is of other cards.
	const char *board_not_known = "ok ok ok ok not-known ok not-known ok";
	auto cx_card = [&add,
			board_not_known](const char *name, const char *broken,
					 const PciFn &audio) -> StatusCase & {
		StatusCase &c = add(name, broken, board_not_known);
		c.bus = { host_bridge, e1000, cx8800, audio, cx8802 };
		c.loaded = { "cx88xx", "cx8800", "cx8802" };
		c.video = { "0000:00:07.0" };
		c.script = "\n" TVDETECT_FAMILY1_COMMAND "\n";
		c.kmsg = { "cx88.kmsg" };
		return c;
	};
	StatusCase &cx_ok = cx_card("cx88_sound", nullptr, cx8801);
	cx_ok.loaded.push_back("cx88_alsa");
	cx_ok.sound = { "0000:00:07.1" };
	cx_ok.remote = { "0000:00:07.0" };
	cx_ok.functions = { "ok ok not-present" };
	cx_card("cx88_sound_module_not_loaded", "sound", bound(cx8801, ""))
		.functions = { "broken not-present not-present" };
	// Two cards of one driver: each its own sound card, and the one
	// without is the one told.
	StatusCase &two_saa = add("two_saa7134_cards", nullptr, ok_chain);
	two_saa.bus.push_back(saa7133_b);
	two_saa.video = { "0000:00:05.0", "0000:00:06.0" };
	two_saa.cards.push_back({ nullptr, board_not_known });
	two_saa.functions = { function_states, function_states };
	// Two cards of one board and one entry of the hardware list: the
	// entry is the first card's, as tvdetect reads one entry a device.
	StatusCase &twins = add("two_identical_cards_one_hardware_list_entry",
				"hwconf", ok_chain);
	PciFn twin = saa7133;
	twin.dev = 6;
	twins.bus.push_back(twin);
	twins.listed = { host_bridge, e1000, saa7133 };
	twins.video = { "0000:00:05.0", "0000:00:06.0" };
	twins.cards = { { nullptr, ok_chain },
			{ "hwconf",
			  "ok broken ok ok not-known ok not-known ok" } };
	twins.functions = { function_states, function_states };
	StatusCase &one_mute =
		add("two_saa7134_cards_one_without_sound", "sound", ok_chain);
	one_mute.bus.push_back(saa7133_b);
	one_mute.video = { "0000:00:05.0", "0000:00:06.0" };
	one_mute.cards = { { nullptr, ok_chain },
			   { "sound", board_not_known } };
	one_mute.functions = { function_states,
			       "broken not-present not-present" };
	one_mute.tweak = [](const std::string &root) {
		const std::string card1 =
			real_path(device_dir(root, "0000:00:06.0")) + "/sound";
		const char rm_card1[] =
			"rm -rf \"$1\" \"$2\"/sys/class/sound/*C1* "
			"\"$2\"/sys/class/sound/card1 \"$2\"/dev/snd/*C1*";
		must(run_program({ "sh", "-c", rm_card1, "sh", card1, root })
				     .status == 0,
		     "rm");
	};
	// Where the log names no board for the card, whether it has DVB is
	// not known either.
	for (StatusCase &c : v) {
		const std::string n = c.name;
		if (n == "local_board_no_alias_of_its_driver" ||
		    n == "unknown_board_bound_to_saa7134" ||
		    n == "driver_built_into_the_kernel" || n == "cx88_sound" ||
		    n == "cx88_sound_module_not_loaded")
			c.dvb_tuner = { "not-known not-known" };
		// The tuner on its bus says what the log cannot.
		if (n == "kernel_log_missing" || n == "kernel_log_a_pipe")
			c.dvb_tuner = { "not-known ok" };
		// Without its driver the card has no bus for a tuner.
		if (n == "module_not_loaded" || n == "bound_to_none")
			c.dvb_tuner = { "not-present not-known" };
		// A board of the driver's list: its tuner is not known, for
		// the generic one, or without a tuner on the bus.
		if (n == "board_unknown" || n.rfind("bt878_", 0) == 0)
			c.dvb_tuner = { "not-present not-known" };
		if (n == "two_saa7134_cards" ||
		    n == "two_saa7134_cards_one_without_sound" ||
		    n == "two_identical_cards_one_hardware_list_entry")
			c.dvb_tuner = { "not-present ok",
					"not-known not-known" };
		if (n == "two_cards_two_families" ||
		    n == "two_cards_both_broken")
			c.dvb_tuner = { "not-present ok",
					"not-present not-known" };
	}
	// DVB: a cx88 board that has it, with its frontend; without the
	// module, with a frontend the module could not attach or whose
	// firmware is missing; two cards of one driver.
	auto cx_dvb = [&add](const char *name, const char *broken,
			     const char *kmsg) -> StatusCase & {
		StatusCase &c = add(name, broken, ok_chain);
		c.bus = { host_bridge, e1000, cx8800, cx8801, cx8802 };
		c.loaded = { "cx88xx", "cx8800", "cx8802", "cx88_alsa",
			     "cx88_dvb" };
		c.video = { "0000:00:07.0" };
		c.sound = { "0000:00:07.1" };
		c.script = "\n" TVDETECT_FAMILY1_COMMAND "\n";
		c.kmsg = { kmsg };
		c.dvb = { { "0000:00:07.2", 0 } };
		c.functions = { "ok not-present not-present" };
		c.dvb_tuner = { "ok not-known" };
		return c;
	};
	cx_dvb("cx88_dvb", nullptr, "../functions/cx88-dvb.kmsg");
	StatusCase &no_dvb = cx_dvb("cx88_dvb_module_not_loaded", "dvb",
				    "../functions/cx88-board.kmsg");
	no_dvb.loaded.pop_back();
	no_dvb.dvb.clear();
	no_dvb.dvb_tuner = { "broken not-known" };
	StatusCase &no_fe = cx_dvb("cx88_dvb_frontend_failed", "dvb",
				   "../functions/cx88-dvb-failed.kmsg");
	no_fe.dvb.clear();
	no_fe.dvb_tuner = { "broken not-known" };
	StatusCase &dvb_fw = cx_dvb("cx88_dvb_frontend_firmware_missing", "dvb",
				    "../functions/cx88-dvb-firmware.kmsg");
	for (PciFn *f : { &dvb_fw.bus[2], &dvb_fw.bus[3], &dvb_fw.bus[4] }) {
		f->subvendor = 0xd460;
		f->subdevice = 0x9022;
	}
	dvb_fw.dvb_tuner = { "broken not-known" };
	StatusCase &two_cx = cx_dvb("two_cx88_cards_one_frontend_failed", "dvb",
				    "../functions/cx88-two-dvb.kmsg");
	PciFn second[] = { cx8800, cx8801, cx8802 };
	for (PciFn &f : second) {
		f.dev = 8;
		two_cx.bus.push_back(f);
	}
	two_cx.video = { "0000:00:07.0", "0000:00:08.0" };
	two_cx.sound = { "0000:00:07.1", "0000:00:08.1" };
	two_cx.cards = { { nullptr, ok_chain }, { "dvb", ok_chain } };
	two_cx.functions = { "ok not-present not-present",
			     "ok not-present not-present" };
	two_cx.dvb_tuner = { "ok not-known", "broken not-known" };
	StatusCase &stale_fe = cx_dvb("dvb_node_of_another_device", "dvb",
				      "../functions/cx88-dvb.kmsg");
	stale_fe.dvb_tuner = { "broken not-known" };
	stale_fe.tweak = [](const std::string &root) {
		const std::string node = root + "/dev/dvb/adapter0/frontend0";
		must(unlink(node.c_str()) == 0, "unlink");
		device_node(node, 7, 212);
	};
	// saa7134-dvb names the card by its instance when it fails.
	StatusCase &saa_fe =
		add("saa7134_dvb_frontend_failed", "dvb", ok_chain);
	saa_fe.kmsg = { "../functions/saa7134-dvb-failed.kmsg" };
	saa_fe.loaded.push_back("saa7134_dvb");
	saa_fe.dvb_tuner = { "broken ok" };
	// The tuner: taken on the card's bus; a type the tuner modules do
	// not know, or none; a board without one.
	StatusCase &tuned = add("tuner", nullptr, ok_chain);
	tuned.kmsg.push_back("../functions/saa7134-tuner.kmsg");
	tuned.tuners = { { "0000:00:05.0", 0x4b } };
	tuned.dvb_tuner = { "not-present ok" };
	StatusCase &typo = add("tuner_type_not_known", "tuner", ok_chain);
	typo.kmsg.push_back("../functions/saa7134-tuner-invalid.kmsg");
	typo.tuners = { { "0000:00:05.0", 0x4b } };
	typo.modprobe = "options saa7134 tuner=200\n";
	typo.dvb_tuner = { "not-present broken" };
	typo.tweak = [](const std::string &root) {
		alsa_holds_saa7134(root);
		write_file(root + "/sys/module/saa7134/parameters/tuner",
			   "200,-1,-1,-1\n");
	};
	StatusCase &unset =
		bt_card("bt878_tuner_type_unset", "tuner", bt878, bt878_audio);
	unset.loaded.push_back("snd_bt87x");
	unset.sound = { "0000:00:06.1" };
	unset.kmsg.push_back("../functions/bttv-tuner-unset.kmsg");
	unset.tuners = { { "0000:00:06.0", 0x61 } };
	unset.dvb_tuner = { "not-present broken" };
	StatusCase &untuned = add("board_without_a_tuner", nullptr, ok_chain);
	untuned.kmsg = { "../functions/saa7134-no-tuner.kmsg" };
	untuned.tuners.clear();
	untuned.dvb_tuner = { "not-present not-present" };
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

// The sound drivers' aliases as the running kernel's list has them: some
// of snd-bt87x's boards (it lists no others) and cx88-alsa's chips.
const char sound_aliases[] =
	"alias pci:v0000109Ed00000878sv00001461sd00000003bc*sc*i* snd_bt87x\n"
	"alias pci:v0000109Ed00000878sv00000070sd0000FF01bc*sc*i* snd_bt87x\n"
	"alias pci:v0000109Ed00000879sv00000070sd000013EBbc*sc*i* snd_bt87x\n"
	"alias pci:v0000109Ed00000878sv00000070sd000013EBbc*sc*i* snd_bt87x\n"
	"alias pci:v000014F1d00008811sv*sd*bc*sc*i* cx88_alsa\n"
	"alias pci:v000014F1d00008801sv*sd*bc*sc*i* cx88_alsa\n";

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
	// saa7134-alsa makes a card for each saa7134 chip with sound; the
	// others' sound drivers take the audio function.
	bool saa_alsa = false;
	for (const std::string &m : c.loaded)
		saa_alsa = saa_alsa || m == "saa7134_alsa";
	for (const std::string &v : c.video) {
		const std::string d = cat({ root, "/sys/bus/pci/devices/", v });
		if (saa_alsa && hex_in(d + "/vendor") == 0x1131 &&
		    hex_in(d + "/device") != 0x7130)
			sound_card(root, v);
	}
	for (const std::string &a : c.sound)
		sound_card(root, a);
	for (size_t i = 0; i < c.radio.size(); i++) {
		const std::string n = std::to_string(i);
		write_file(cat({ root, "/sys/bus/pci/devices/", c.radio[i],
				 "/video4linux/radio", n, "/dev" }),
			   cat({ "81:6", n, "\n" }));
		device_node(cat({ root, "/dev/radio", n }), 60 + (unsigned)i);
	}
	for (const std::string &a : c.remote)
		rc_device(root,
			  real_path(cat({ root, "/sys/bus/pci/devices/", a })),
			  raw_protocols);
	for (const auto &[a, adapter] : c.dvb)
		dvb_adapter(root, a, adapter);
	// The driver makes the I2C bus the tuner is on.
	for (const auto &[a, addr] : c.tuners)
		if (access((device_dir(root, a.c_str()) + "/driver").c_str(),
			   F_OK) == 0)
			lay_out_i2c_client(
				real_path(device_dir(root, a.c_str())), 1, addr,
				"tuner", "tuner", real_path(root + "/sys"));
	write_file(root + "/etc/modprobe.d/.keep", "");
	std::string log;
	for (const std::string &k : c.kmsg)
		if (k != "fifo")
			log += read_file(cat({ board_fixtures, "/", k }));
	write_file(root + "/dev/.keep", "");
	if (c.kmsg == std::vector<std::string>{ "fifo" })
		must(mkfifo((root + "/dev/kmsg").c_str(), 0600) == 0, "mkfifo");
	else if (!c.kmsg.empty())
		write_file(root + "/dev/kmsg", log);
	// kmod's package makes the directory.
	write_file(root + "/etc/modprobe.d/.keep", "");
	if (!c.modprobe.empty())
		write_file(root + "/etc/modprobe.d/tv.conf", c.modprobe);
	if (!c.card_param.empty())
		write_file(root + "/sys/module/saa7134/parameters/card",
			   c.card_param);
	if (c.i2c)
		write_file(
			root + "/sys/bus/pci/devices/0000:00:05.0/i2c-1/name",
			"saa7134[0]\n");
	write_file(root + "/proc/sys/kernel/osrelease",
		   std::string(release) + "\n");
	const std::string aliases =
		root + "/lib/modules/" + release + "/modules.alias";
	write_file(aliases, read_file(import_fixtures + "/modules.alias") +
				    sound_aliases);
	set_time(aliases);
	// A file the kernel's package owns: the kernel counts as installed.
	write_file(root + "/lib/modules/" + release + "/modules.order", "");
	write_file(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
	write_file(root + "/etc/group",
		   "root:x:0:\naudio:x:29:\nvideo:x:44:\ninput:x:104:\n");
	if (c.hwconf) {
		std::string text = TVCARDS_HWCONF_MARK "\n";
		for (const PciFn &f : c.listed.empty() ? c.bus : c.listed)
			text += entry_text(f);
		write_file(root + TVDETECT_HWCONF, text);
		set_time(root + TVDETECT_HWCONF);
	}
	if (!c.local.empty())
		write_file(root + TVDETECT_LISTING_DIR
				   "/" TVDETECT_FAMILY2_TABLE ".list",
			   c.local);
	write_file(root + TVDETECT_TABLE_DIR "/.keep", "");
	// What another user runs reads its names from the root: the tree's
	// own fixture may be below a directory only root may enter.
	std::string pci_ids = import_fixtures + "/pci.ids";
	if (c.as_nobody) {
		pci_ids = root + "/pci.ids";
		write_file(pci_ids, read_file(import_fixtures + "/pci.ids"));
	}
	ToolResult r =
		run_tool({ "update", "--root", root, "--pci-ids", pci_ids });
	if (r.status != 0)
		throw std::runtime_error(TVCARDS_UPDATE_MARK + r.err);
	if (!c.saa_listing.empty()) {
		write_file(root + "/saa.list", c.saa_listing);
		r = run_tool({ "build", root + "/saa.list", "-o",
			       root + TVDETECT_FAMILY2_PATH });
		if (r.status != 0)
			throw std::runtime_error("tvcards build: " + r.err);
	}
	for (const char *t : { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE })
		set_time(cat({ root, TVDETECT_TABLE_DIR "/", t }));
	write_file(root + TVDETECT_START_SCRIPT_DIR "/.keep", "");
	if (!c.script.empty()) {
		const std::string script =
			root + (c.script_link ? TVDETECT_START_SCRIPT_DIR
					"/kept.sh"
					      : TVDETECT_START_SCRIPT);
		write_file(script, c.script);
		if (c.script_link)
			must(symlink("kept.sh",
				     (root + TVDETECT_START_SCRIPT).c_str()) ==
				     0,
			     "symlink");
		must(chmod(script.c_str(), 0644) == 0, "chmod " + script);
		must(chown(script.c_str(), c.script_owner, 0) == 0,
		     "chown " + script);
		set_time(script);
	}
}

// What Debian's JSON Schema validator finds wrong with the document TEXT
// against the schema the documentation gives; "" for nothing.
std::string schema_errors(const std::string &text, const std::string &dir)
{
	const std::string doc = dir + "/status.json";

	write_file(doc, text);
	ToolResult r = run_program(
		{ "/usr/bin/python3", TVCARDS_VALIDATE_JSON, schema, doc });
	if (r.status != 0 && r.out.empty())
		return "the validator did not run: " + r.err;
	return r.out;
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

	// Lays out C's system and gives the command line of status on it, as
	// C runs it.
	std::vector<std::string> prepare(const StatusCase &c)
	{
		lay_out_system(c, root_);
		if (c.tweak)
			c.tweak(root_);
		std::string pci_ids = import_fixtures + "/pci.ids";
		if (!c.pci_ids.empty()) {
			pci_ids = root_ + "/bad.ids";
			write_file(pci_ids, c.pci_ids);
		}
		if (c.as_nobody) // the root's copy (lay_out_system)
			pci_ids = root_ + "/pci.ids";
		std::vector<std::string> args = { TVCARDS_BIN, "status",
						  "--root",    root_,
						  "--pci-ids", pci_ids };
		if (c.as_nobody) {
			// Another user reaches the root, but not what only
			// root reads.
			must(chmod(root_.c_str(), 0755) == 0, "chmod");
			args.insert(args.begin(),
				    { "setpriv", "--reuid=65534",
				      "--regid=65534", "--clear-groups" });
		}
		return args;
	}

	// Skips the case run as another user where that user cannot reach
	// the case's root.
	void require_other_user(const StatusCase &c)
	{
		std::string why;
		if (c.as_nobody &&
		    !another_user_may(root_ + "/pci.ids", R_OK, &why))
			GTEST_SKIP() << why;
	}

	TempDir tmp_;
	std::string root_ = tmp_.path();
};

TEST_P(StatusTest, TextAsExpectedAndJsonSaysTheSame)
{
	const StatusCase &c = GetParam();
	const std::vector<std::string> args = prepare(c);
	require_other_user(c);
	if (IsSkipped())
		return;

	ToolResult text = run_program(args);
	EXPECT_EQ(text.status, c.status) << text.err;
	EXPECT_EQ(text.err, "");
	const std::string out =
		replace_all(replace_all(text.out, root_, "ROOT"),
			    import_fixtures, "FIXTURES");
	// TVCARDS_WRITE_EXPECTED=1 writes the text it got as the expected
	// text instead, for a change that means to alter it; git diff then
	// shows what changed, to be read before it is committed.
	if (getenv("TVCARDS_WRITE_EXPECTED") != nullptr)
		write_file(fixtures + "/" + c.name + ".txt", out);
	EXPECT_EQ(out, read_file(fixtures + "/" + c.name + ".txt"));

	std::vector<std::string> json_args = args;
	json_args.push_back("--json");
	ToolResult r = run_program(json_args);
	EXPECT_EQ(r.status, c.status) << r.err;
	json j = json::parse(r.out);
	EXPECT_EQ(schema_errors(r.out, root_), "");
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
		EXPECT_EQ(states, states_of(c, i)) << "card " << i;
		// The functions are the links that stand for one, with their
		// states; a broken one is a broken link, and the command's
		// status says so.
		json functions = json::object();
		for (const json &l : card["links"])
			if (!l["function"].is_null()) {
				functions[l["function"].get<std::string>()] =
					l["state"];
				if (l["state"] == "broken") {
					EXPECT_EQ(c.status, 1) << l["link"];
				}
			}
		EXPECT_EQ(card["functions"], functions) << "card " << i;
		// The start script's line and the JSON agree on whether the
		// boot runs it.
		for (const json &l : card["links"])
			if (l["link"] == "start_script") {
				const size_t at = out.find(
					"  start script:",
					out.find("card " +
						 card["address"]
							 .get<std::string>()));
				EXPECT_EQ(l["boot_runs_it"].get<bool>(),
					  out.find("; the boot runs it", at) <
						  out.find('\n', at))
					<< "card " << i;
			}
		// The sound link names the PCI function that carries the
		// sound: the card's own, or its audio function .1 beside it.
		std::string address = card["address"];
		for (const json &l : card["links"])
			if (l["link"] == "sound" &&
			    !l["pci_function"].is_null()) {
				std::string f = l["pci_function"];
				EXPECT_EQ(f.substr(0, f.size() - 1),
					  address.substr(0, address.size() - 1))
					<< "card " << i;
			}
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

// The samples of a text exposition: each series as written (name and
// labels) with its value.
std::map<std::string, std::string> samples(const std::string &text)
{
	std::map<std::string, std::string> m;
	std::istringstream in(text);
	std::string line;

	while (std::getline(in, line)) {
		if (line.empty() || line[0] == '#')
			continue;
		const size_t space = line.rfind(' ');
		m[line.substr(0, space)] = line.substr(space + 1);
	}
	return m;
}

// Errors and lint findings of promtool check metrics on TEXT: "" for none.
std::string promtool_findings(const std::string &text)
{
	ToolResult p = run_program({ promtool, "check", "metrics" }, text);
	return p.status == 0 && p.out.empty() && p.err.empty()
		       ? ""
		       : "status " + std::to_string(p.status) + ": " + p.out +
				 p.err;
}

TEST_P(StatusTest, PrometheusMetricsPassPromtoolAndSayTheSame)
{
	if (promtool.empty())
		GTEST_SKIP() << "promtool (package prometheus) not found";
	const StatusCase &c = GetParam();
	const std::vector<std::string> args = prepare(c);
	require_other_user(c);
	if (IsSkipped())
		return;

	std::vector<std::string> prom_args = args;
	prom_args.push_back("--prometheus");
	ToolResult r = run_program(prom_args);
	EXPECT_EQ(r.status, c.status) << r.err;
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(promtool_findings(r.out), "");
	const std::string kept = fixtures + "/" + c.name + ".prom";
	if (access(kept.c_str(), F_OK) == 0) {
		if (getenv("TVCARDS_WRITE_EXPECTED") != nullptr)
			write_file(kept, replace_all(r.out, root_, "ROOT"));
		EXPECT_EQ(replace_all(r.out, root_, "ROOT"), read_file(kept));
	}

	std::map<std::string, std::string> m = samples(r.out);
	// A status that cannot be told gives no card series that would read
	// as cards that work or do not.
	if (c.status == TVCARDS_EXIT_NOT_KNOWN) {
		EXPECT_EQ(m["tvdetect_status_known"], "0");
		EXPECT_EQ(m.count("tvdetect_cards"), 0u);
		return;
	}
	EXPECT_EQ(m["tvdetect_status_known"], "1");
	EXPECT_EQ(m["tvdetect_cards"], std::to_string(c.cards.size()));
	EXPECT_EQ(m["tvdetect_boot_jobs_known"], "0");
	EXPECT_EQ(m["tvdetect_hwconf_written_timestamp_seconds"],
		  c.hwconf ? std::to_string(written) : "");
	if (c.table_kept) {
		EXPECT_EQ(
			m["tvdetect_table_written_timestamp_seconds{"
			  "family=\"2\",table=\"" TVDETECT_FAMILY2_TABLE "\"}"],
			std::to_string(written));
	}
	// A table built from a listing of its own is not the one update makes;
	// with a pci.ids update cannot read, what it makes is not known, and
	// the series is not there.
	const bool update_reads = c.pci_ids.empty();
	EXPECT_EQ(m["tvdetect_table_up_to_date{family=\"2\","
		    "table=\"" TVDETECT_FAMILY2_TABLE "\"}"],
		  c.saa_up_to_date	  ? c.saa_up_to_date
		  : !update_reads	  ? ""
		  : c.saa_listing.empty() ? "1"
					  : "0");
	EXPECT_EQ(m["tvdetect_table_up_to_date{family=\"0\","
		    "table=\"" TVDETECT_FAMILY0_TABLE "\"}"],
		  c.bt_up_to_date ? c.bt_up_to_date
		  : update_reads  ? "1"
				  : "");
	// The cards' addresses and the links' keys as the JSON gives them.
	std::vector<std::string> json_args = args;
	json_args.push_back("--json");
	json j = json::parse(run_program(json_args).out);
	ASSERT_EQ(j["cards"].size(), c.cards.size());
	for (size_t i = 0; i < c.cards.size(); i++) {
		const std::string card =
			"card=\"" +
			j["cards"][i]["address"].get<std::string>() + "\"";
		EXPECT_EQ(m["tvdetect_card_works{" + card + "}"],
			  c.cards[i].first ? "0" : "1");
		// The frontends with their nodes, as the DVB link lists them.
		size_t frontends = 0;
		for (const json &l : j["cards"][i]["links"])
			for (const json &d :
			     l.value("devices", json::array())) {
				const json &n = d["node"];
				frontends += n["name"].get<std::string>().find(
						     ".frontend") !=
						     std::string::npos &&
					     n["character_device"] == true &&
					     n["number"] == n["sysfs_number"];
			}
		EXPECT_EQ(m["tvdetect_card_dvb_frontends{" + card + "}"],
			  std::to_string(frontends));
		std::istringstream states(states_of(c, i));
		for (const json &l : j["cards"][i]["links"]) {
			const std::string link = card + ",link=\"" +
						 l["link"].get<std::string>() +
						 "\"";
			const bool first = c.cards[i].first &&
					   l["link"] == c.cards[i].first;
			EXPECT_EQ(m["tvdetect_card_broken_link{" + link + "}"],
				  first ? "1" : "0")
				<< link;
			std::string want;
			states >> want;
			for (const char *st :
			     { "ok", "broken", "not-known", "not-present" })
				EXPECT_EQ(m[cat({ "tvdetect_card_link_state{",
						  link, ",state=\"",
						  replace_all(st, "-", " "),
						  "\"}" })],
					  want == st ? "1" : "0")
					<< link << " " << st;
		}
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
	EXPECT_EQ(links[6]["link"], "board");
	EXPECT_EQ(links[6]["chosen"]["card"], 53);
	EXPECT_EQ(links[6]["chosen"]["how"], "autodetected");
	EXPECT_TRUE(links[6]["known"].get<bool>());
	EXPECT_EQ(links[6]["instance"], "saa7134[0]");
	EXPECT_EQ(links[7]["nodes"][0]["path"], "/dev/vbi0");
	EXPECT_EQ(links[7]["nodes"][0]["mode"], "crw-rw----");
	EXPECT_EQ(links[7]["nodes"][0]["group"], "video");
}

// Without a PCI bus to read the chain cannot start: not known, said, not
// aborted.
// One meaning for each key: "exit_status" is the command's own status, at
// the top, and nowhere else in the schema (a boot job's main process has
// its exit_code).
TEST(StatusJson, ExitStatusIsTheCommandsOwnOnly)
{
	std::vector<std::string> where;
	std::function<void(const json &, const std::string &)> walk =
		[&](const json &node, const std::string &path) {
			if (!node.is_object())
				return;
			for (const auto &[key, value] : node.items()) {
				if (key == "properties" && value.is_object() &&
				    value.contains("exit_status"))
					where.push_back(path);
				walk(value,
				     std::string(path).append("/").append(key));
			}
		};

	walk(json::parse(read_file(schema)), "");
	EXPECT_EQ(where, std::vector<std::string>{ "" });
}

// Calls VISIT with each object in NODE, at its path, those in arrays among
// them.
void each_object(
	const json &node, const std::string &path,
	const std::function<void(const json &, const std::string &)> &visit)
{
	if (node.is_array()) {
		for (size_t i = 0; i < node.size(); i++)
			each_object(node[i], path + "/" + std::to_string(i),
				    visit);
		return;
	}
	if (!node.is_object())
		return;
	visit(node, path);
	for (const auto &[key, value] : node.items())
		each_object(value, cat({ path, "/", key }), visit);
}

// Every object the schema describes lists each of its keys as required,
// and no other key, so that a key the output leaves out, or one it adds
// that the schema does not know, fails the cases' validation. A link's
// common keys are required in its own definition, which the links' add
// to and close.
TEST(StatusJson, SchemaRequiresEveryKeyItNames)
{
	const json doc = json::parse(read_file(schema));
	const json &defs = doc["$defs"];
	const std::string prefix = "#/$defs/";
	std::set<std::string> bases; // definitions that others add to
	std::vector<std::string> faults;
	// What the object requires, with the definitions it adds to.
	auto required_of = [&](const json &node) {
		std::set<std::string> required;
		for (const json &r : node.value("required", json::array()))
			required.insert(r.get<std::string>());
		for (const json &a : node.value("allOf", json::array()))
			for (const json &r :
			     defs[a.value("$ref", "").substr(prefix.size())]
				     .value("required", json::array()))
				required.insert(r.get<std::string>());
		return required;
	};

	each_object(doc, "", [&](const json &node, const std::string &) {
		for (const json &a : node.value("allOf", json::array()))
			bases.insert(a.value("$ref", ""));
	});
	each_object(doc, "", [&](const json &node, const std::string &path) {
		if (!node.contains("properties"))
			return;
		const std::set<std::string> required = required_of(node);
		for (const auto &[key, value] : node["properties"].items())
			if (required.count(key) == 0)
				faults.push_back(cat(
					{ path, ": ", key, " not required" }));
		auto is_false = [&](const char *k) {
			return node.contains(k) && node[k] == false;
		};
		const bool closed = is_false("additionalProperties") ||
				    is_false("unevaluatedProperties");
		if (!closed && bases.count("#" + path) == 0)
			faults.push_back(path + ": other keys allowed");
	});
	EXPECT_EQ(faults, std::vector<std::string>{});
	// The states, one list for every link and function.
	EXPECT_EQ(defs["state"]["enum"],
		  json({ "ok", "broken", "not known", "not present" }));
}

TEST(StatusText, NoBusIsBrokenNotAnAbort)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	ToolResult r = run_tool({ "status", "--root", root });
	// Each says what to do.
	std::string want =
		TVCARDS_TEST_LIBPCI
			? "bus: cannot be read: ROOT/sys/bus/pci/devices: No "
			  "such file or directory\n"
			: "bus: cannot be read: built without libpci, cannot "
			  "read the PCI bus\n";
	EXPECT_EQ(r.status, TVCARDS_EXIT_NOT_KNOWN);
	EXPECT_EQ(replace_all(r.out, root, "ROOT"),
		  want + "verdict: could not tell: the PCI bus cannot be "
			 "read (advice: bind the running system's sysfs at "
			 "ROOT/sys (mount --rbind /sys ROOT/sys))\n");
}

// A root deeper than libpci's paths can hold: libpci's error is the bus's
// state, and the JSON is whole.
TEST(StatusText, RootTooLongForLibpciIsNotKnown)
{
	if (!TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built without libpci: no bus to read";
	TempDir tmp;
	std::string root = tmp.path();
	for (int i = 0; i < 6; i++)
		root += "/" + std::string(200, 'd');
	write_file(root + "/sys/bus/pci/devices/.keep", "");
	ToolResult r = run_tool({ "status", "--root", root });
	EXPECT_EQ(r.status, TVCARDS_EXIT_NOT_KNOWN);
	EXPECT_EQ(r.out, "bus: cannot be read: directory name too long\n"
			 "verdict: could not tell: the PCI bus cannot be read "
			 "(advice: mend what the bus line says, then run it "
			 "again)\n");
	ToolResult j = run_tool({ "status", "--root", root, "--json" });
	EXPECT_EQ(j.status, TVCARDS_EXIT_NOT_KNOWN);
	EXPECT_EQ(schema_errors(j.out, tmp.path()), "");
	EXPECT_EQ(json::parse(j.out)["verdict"], "not known");
}

// A root that is not there is a system whose state is not known.
// The first path in COMMAND that is not under ROOT, "" for none.
std::string path_outside(const std::string &command, const std::string &root)
{
	static const std::regex path("(^|[\\s>'])(/[^\\s']*)");

	for (std::sregex_iterator it(command.begin(), command.end(), path), end;
	     it != end; ++it) {
		std::string p = (*it)[2];
		if (p != root && p.rfind(root + "/", 0) != 0)
			return p;
	}
	return "";
}

// A root given relative to the working directory: the fixes name it from
// /, so that they work pasted anywhere.
TEST(StatusFix, RelativeRootNamedFromSlash)
{
	if (!TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built without libpci: no bus to read";
	TempDir tmp;
	const std::string root = tmp.path() + "/r";
	const std::string fn = root + "/sys/bus/pci/devices/0000:00:05.0";
	for (const auto &f : { std::make_pair("vendor", "0x1131"),
			       { "device", "0x7133" },
			       { "subsystem_vendor", "0x1043" },
			       { "subsystem_device", "0x4843" },
			       { "class", "0x048000" } })
		write_file(fn + "/" + f.first, std::string(f.second) + "\n");
	write_file(root + "/sys/bus/pci/drivers/saa7134/.keep", "");
	must(symlink("../../../../bus/pci/drivers/saa7134",
		     (fn + "/driver").c_str()) == 0,
	     "symlink");
	ToolResult r =
		run_program({ TVCARDS_BIN, "status", "--root", "r", "--json" },
			    "", -1, tmp.path());
	const json j = json::parse(r.out);
	size_t commands = 0;
	for (const json &l : j["cards"].at(0)["links"])
		for (const std::string cmd : l["fix_commands"]) {
			commands++;
			EXPECT_EQ(path_outside(cmd, real_path(root)), "")
				<< cmd;
			EXPECT_NE(cmd.find(real_path(root)), std::string::npos)
				<< cmd;
		}
	EXPECT_GT(commands, 0u);
}

TEST(StatusText, NoSuchRootIsNotKnown)
{
	TempDir tmp;
	ToolResult r = run_tool({ "status", "--root", tmp.path() + "/none" });
	EXPECT_EQ(r.status, TVCARDS_EXIT_NOT_KNOWN);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(replace_all(r.err, tmp.path(), "TMP"),
		  "tvcards: TMP/none: no such directory\n");
}

// Whatever the table's card name holds, the labels are escaped as the
// format asks (backslash, double quote, line feed), and no control byte or
// byte that is not UTF-8 reaches them; promtool accepts the whole.
TEST(StatusPrometheus, LabelValuesEscaped)
{
	const std::pair<std::string, std::string> cases[] = {
		{ "plain board", "plain board" },
		{ "a \"quoted\" name", "a \\\"quoted\\\" name" },
		{ "back\\slash", "back\\\\slash" },
		{ "two\nlines", "two\\nlines" },
		{ "esc\x1b[2Jbell\x07"
		  "del\x7f",
		  "esc?[2Jbell?del?" },
		{ "caf\xc3\xa9", "caf\xc3\xa9" },
		{ "bad\xff\xc3(\xe2\x82", "bad?"
					  "?(?"
					  "?" },
		{ "overlong\xc0\xaf", "overlong??" },
		{ "surrogate\xed\xa0\x80", "surrogate???" },
	};
	Status s;
	s.root = "/";
	s.verdict = Verdict::works;
	for (const auto &[in, want] : cases) {
		EXPECT_EQ(label_value(in), want) << in;
		CardStatus c;
		c.fn = { 0, 0, 0, 0, 0x1131, 0x7133, 0, 0, 0x0480, "" };
		c.address = "0000:00:0" + std::to_string(s.cards.size()) + ".0";
		c.family = 2;
		c.table.record = 1;
		strncpy(c.table.rec.cardname, in.c_str(),
			sizeof(c.table.rec.cardname) - 1);
		for (Link &l : c.links)
			l.state = LinkState::ok;
		s.cards.push_back(c);
	}
	const std::string text = status_prometheus(s, StatusFiles{});
	for (const auto &[in, want] : cases)
		EXPECT_NE(text.find("board=\"" + want + "\""),
			  std::string::npos)
			<< want;
	if (promtool.empty())
		GTEST_SKIP() << "promtool (package prometheus) not found";
	EXPECT_EQ(promtool_findings(text), "");
}

// pci.ids' names with backslashes of their own: the text and the JSON
// write them \x5c, so that a \xNN shown is always a byte escaped.
TEST(StatusText, NamesBackslashesEscaped)
{
	CardStatus c;
	c.address = "0000:00:05.0";
	c.fn = { 0, 0, 5, 0, 0x1131, 0x7133, 0x1043, 0x4843, 0x0480, "" };
	c.vendor_name = "Philips\\Semiconductors";
	c.device_name = "SAA\\x1b7133";
	c.subsystem_name = "TV-FM\x1b 7133";
	const std::string text = bus_link.text(c);
	EXPECT_EQ(
		printable(text),
		"0000:00:05.0 1131:7133 1043:4843  Philips\\x5cSemiconductors "
		"SAA\\x5cx1b7133 [TV-FM\\x1b 7133]");
	const json j = json::parse(json_document(bus_link.json(c)));
	EXPECT_EQ(j["device_name"], "SAA\\x5cx1b7133");
	EXPECT_EQ(j["subsystem_name"], "TV-FM\x1b 7133");
}

// A status that could not be told says so, and gives no card series that
// would read as "no card".
TEST(StatusPrometheus, UntoldStatusIsKnownZero)
{
	TempDir tmp;
	ToolResult r = run_tool({ "status", "--root", tmp.path(), "-P" });
	EXPECT_EQ(r.status, TVCARDS_EXIT_NOT_KNOWN);
	std::map<std::string, std::string> m = samples(r.out);
	EXPECT_EQ(m["tvdetect_status_known"], "0");
	EXPECT_EQ(m.count("tvdetect_cards"), 0u);
	if (!promtool.empty()) {
		EXPECT_EQ(promtool_findings(r.out), "");
	}
}

// Without systemd the init script's mark says when the boot's detection
// succeeded; no mark, no series.
TEST(StatusPrometheus, InitScriptsMarkGivesItsTime)
{
	TempDir tmp;
	const std::string mark = tmp.path() + TVDETECT_DETECTED;
	const std::string series = "tvdetect_init_detection_timestamp_seconds";
	std::vector<std::string> args = { "status", "--root", tmp.path(),
					  "-P" };

	EXPECT_EQ(samples(run_tool(args).out).count(series), 0u);
	write_file(mark, "");
	set_time(mark);
	EXPECT_EQ(samples(run_tool(args).out)[series], std::to_string(written));
}

// With --output the metrics go to the file whole, through a rename, and
// the exit status says whether it was written, not how the cards are.
TEST(StatusPrometheus, OutputWrittenWholeAndStatusSaysWritten)
{
	TempDir tmp;
	const std::string file = tmp.path() + "/tvdetect.prom";
	ToolResult r = run_tool(
		{ "status", "--root", tmp.path(), "--prometheus", "-o", file });
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(read_file(file),
		  run_tool({ "status", "--root", tmp.path(), "-P" }).out);
	struct stat st;
	ASSERT_EQ(stat(file.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0644u);

	r = run_tool({ "status", "--root", tmp.path(), "-P", "-o",
		       tmp.path() + "/none/tvdetect.prom" });
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.err.find("/none/tvdetect.prom: cannot write: "),
		  std::string::npos)
		<< r.err;
	EXPECT_EQ(run_tool({ "status", "--json", "--prometheus" }).status, 2);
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
	EXPECT_NE(help.out.find("Usage: tvcards status"), std::string::npos);
}

} // namespace

namespace
{

// Each fix as the system takes it, on the fake root: its commands run as
// printed, by bash, with tvcards and a tvdetect inside the root (for
// chroot) as the package installs them; and what the advice asks of the
// system that runs the kernel (modprobe, a driver's bind, unbind and
// new_id, udevadm trigger, a stale node removed) done by this stand-in
// for that kernel and udev to the fake sysfs and /dev.
class FakeSystem
{
      public:
	explicit FakeSystem(std::string root) : root_(std::move(root))
	{
	}

	// "" when COMMAND, run as printed, succeeded, else what went wrong.
	std::string run(const std::string &command)
	{
		const std::string bin = TVCARDS_BIN;
		const std::string path = bin.substr(0, bin.rfind('/')) +
					 ":/usr/sbin:/usr/bin:/sbin:/bin";
		std::vector<std::string> args = { "env", "PATH=" + path, "bash",
						  "-c", command };
		// chroot is root's; a user namespace makes one.
		if (command.rfind("chroot ", 0) == 0) {
			install_tvdetect();
			if (geteuid() != 0)
				args.insert(args.begin(), { "unshare", "-r" });
		}
		ToolResult r = run_program(args);
		// tvdetect's status after a completed run is 1.
		const bool detection = command.size() > 9 &&
				       command.compare(command.size() - 9, 9,
						       " tvdetect") == 0;
		const int ok = detection ? 1 : 0;
		return r.status == ok || r.status == TVCARDS_EXIT_KEPT
			       ? ""
			       : command + ": status " +
					 std::to_string(r.status) + ": " +
					 r.err;
	}

	// tvdetect in the root as the package installs it, with what it
	// links.
	void install_tvdetect()
	{
		const char install[] =
			"for f in $(ldd \"$2\" | grep -o '/[^ ]*'); do "
			"mkdir -p \"$1${f%/*}\" && cp -L \"$f\" \"$1$f\" || "
			"exit; done; mkdir -p \"$1/usr/sbin\" && "
			"cp \"$2\" \"$1/usr/sbin/tvdetect\"";
		must(run_program(
			     { "sh", "-c", install, "sh", root_, TVDETECT_BIN })
				     .status == 0,
		     "tvdetect installed in the root");
	}

	// "" when the kernel and udev did what COMMAND asks of them, else
	// what went wrong.
	std::string kernel(const std::string &command)
	{
		std::smatch m;
		static const std::regex echo_to_driver(
			"^echo (\\S+|'[^']*') >(\\$?'?)/sys/bus/pci/drivers/"
			"([^/]*)/(bind|unbind|new_id)'?$");
		static const std::regex modprobe("^modprobe (\\S+)$");
		static const std::regex modprobe_all(
			"^modprobe -a((?: \\S+)+)$");
		static const std::regex rmmod("^rmmod((?: \\S+)+)$");
		static const std::regex remove("^modprobe -r (\\S+)$");
		static const std::regex stale_node("^rm (\\S+)$");

		if (std::regex_match(command, m, modprobe))
			return load(m[1]);
		if (std::regex_match(command, m, modprobe_all))
			return each(m[1], &FakeSystem::load);
		if (std::regex_match(command, m, rmmod))
			return each(m[1], &FakeSystem::unload);
		if (command == "udevadm trigger --subsystem-match=dvb")
			return trigger_dvb();
		if (std::regex_match(command, m, remove))
			return unload(sysfs_name(m[1]));
		if (command == "udevadm trigger --subsystem-match=sound")
			return trigger_class("sound", "/dev/snd/");
		if (command == "udevadm trigger --subsystem-match=input")
			return trigger_input();
		if (std::regex_match(command, m, echo_to_driver))
			return driver_file(unquote(m[1]), m[3], m[4]);
		if (command == "udevadm trigger --subsystem-match=video4linux")
			return trigger();
		if (std::regex_match(command, m, stale_node))
			return remove_node(m[1]);
		return command + ": not a kernel's or udev's";
	}

      private:
	std::string root_;

	// udev's node named by the shell word WORD, as bash reads it.
	std::string remove_node(const std::string &word)
	{
		const std::string path =
			run_program({ "bash", "-c", "printf %s " + word }).out;
		if (path.rfind("/dev/", 0) != 0)
			return "rm " + word + ": not a node under /dev";
		return unlink((root_ + path).c_str()) == 0
			       ? ""
			       : "rm " + word + ": " + strerror(errno);
	}

	// FN on each of the NAMES in turn, up to the first that fails.
	std::string each(const std::string &names,
			 std::string (FakeSystem::*fn)(const std::string &))
	{
		std::istringstream in(names);
		std::string name, err;
		while (err.empty() && in >> name)
			err = (this->*fn)(name);
		return err;
	}

	static std::string unquote(const std::string &s)
	{
		return s.size() > 1 && s[0] == '\'' ? s.substr(1, s.size() - 2)
						    : s;
	}

	std::string devices() const
	{
		return root_ + "/sys/bus/pci/devices/";
	}

	std::vector<std::string> addresses() const
	{
		return directory_names(devices());
	}

	unsigned id(const std::string &addr, const char *file) const
	{
		return (unsigned)std::stoul(
			read_file(devices() + addr + "/" + file), nullptr, 16);
	}

	bool bound(const std::string &addr) const
	{
		struct stat st;
		return lstat((devices() + addr + "/driver").c_str(), &st) == 0;
	}

	void bind(const std::string &addr, const std::string &driver)
	{
		const std::string dir =
			root_ + "/sys/bus/pci/drivers/" + driver;
		write_file(dir + "/.keep", "");
		must(symlink(dir.c_str(),
			     (devices() + addr + "/driver").c_str()) == 0,
		     "symlink");
	}

	std::string alias_list() const
	{
		std::string release =
			read_file(root_ + "/proc/sys/kernel/osrelease");
		release.pop_back();
		return root_ + "/lib/modules/" + release + "/modules.alias";
	}

	static std::string sysfs_name(std::string module)
	{
		for (char &ch : module)
			ch = ch == '-' ? '_' : ch;
		return module;
	}

	// The sound drivers as they take what is theirs when loaded:
	// saa7134-alsa each saa7134 chip with sound, cx88-alsa a free cx88
	// audio function, snd-bt87x a free Bt878 audio function of a board
	// its aliases list (any board with load_all=1 in modprobe.d).
	std::string load_sound(const std::string &module)
	{
		bool load_all = false;
		if (module == "snd_bt87x") {
			const char options[] =
				"cat \"$1\"/etc/modprobe.d/*.conf 2>/dev/null";
			ToolResult r = run_program(
				{ "sh", "-c", options, "sh", root_ });
			load_all = r.out.find("options snd-bt87x load_all=1") !=
				   std::string::npos;
			write_file(root_ + "/sys/module/snd_bt87x/parameters/"
					   "load_all",
				   load_all ? "Y\n" : "N\n");
		}
		const std::string aliases = read_file(alias_list());
		for (const std::string &addr : addresses()) {
			const unsigned v = id(addr, "vendor"),
				       d = id(addr, "device");
			const std::string dir = devices() + addr;
			if (module == "saa7134_alsa") {
				if (v == 0x1131 && d != 0x7130 &&
				    driver(addr) == "saa7134" &&
				    access((dir + "/sound").c_str(), F_OK) != 0)
					sound_card(root_, addr);
				continue;
			}
			if (bound(addr))
				continue;
			char alias[128];
			snprintf(alias, sizeof(alias),
				 "pci:v%08Xd%08Xsv%08Xsd%08Xbc*sc*i* snd_bt87x",
				 v, d, id(addr, "subsystem_vendor"),
				 id(addr, "subsystem_device"));
			const bool cx = module == "cx88_alsa" && v == 0x14f1 &&
					(d == 0x8801 || d == 0x8811);
			const bool bt = module == "snd_bt87x" && v == 0x109e &&
					(d == 0x0878 || d == 0x0879) &&
					(load_all || aliases.find(alias) !=
							     std::string::npos);
			if (!cx && !bt)
				continue;
			bind(addr, cx ? "cx88_audio" : "snd_bt87x");
			sound_card(root_, addr);
		}
		return "";
	}

	// ir-kbd-i2c takes each IR receiver that a TV driver found on its
	// card's I2C bus, and rc-core makes its rc and input devices.
	std::string load_ir()
	{
		const char receivers[] =
			"grep -l '^ir_' \"$1\"/sys/devices/*/*/i2c-*/*-*/name";
		ToolResult r =
			run_program({ "sh", "-c", receivers, "sh", root_ });
		std::istringstream names(r.out);
		for (std::string name; std::getline(names, name);) {
			const std::string client =
				real_path(name.substr(0, name.rfind('/')));
			struct stat st;
			if (lstat((client + "/driver").c_str(), &st) == 0)
				continue;
			const std::string drv =
				root_ + "/sys/bus/i2c/drivers/ir-kbd-i2c";
			write_file(drv + "/.keep", "");
			must(symlink(drv.c_str(),
				     (client + "/driver").c_str()) == 0,
			     "symlink");
			rc_device(root_, client, "[rc-5]\n");
		}
		return "";
	}

	std::string driver(const std::string &addr) const
	{
		char target[4096];
		ssize_t n = readlink((devices() + addr + "/driver").c_str(),
				     target, sizeof(target) - 1);
		if (n <= 0)
			return "";
		std::string link(target, (size_t)n);
		return link.substr(link.rfind('/') + 1);
	}

	// udev makes the node of each device of CLASS under DEV.
	std::string trigger_class(const std::string &cls,
				  const std::string &dev)
	{
		const std::string dir = root_ + "/sys/class/" + cls + "/";
		DIR *d = opendir(dir.c_str());
		for (struct dirent *e; d && (e = readdir(d));)
			if (access((dir + e->d_name + "/dev").c_str(), F_OK) ==
			    0)
				node_of(root_ + dev + e->d_name,
					dir + e->d_name + "/dev");
		if (d)
			closedir(d);
		return "";
	}

	std::string trigger_input()
	{
		ToolResult r = run_program(
			{ "sh", "-c",
			  "ls -d \"$1\"/sys/class/rc/*/input*/event*", "sh",
			  root_ });
		std::istringstream events(r.out);
		for (std::string e; std::getline(events, e);)
			node_of(root_ + "/dev/input/" +
					e.substr(e.rfind('/') + 1),
				e + "/dev");
		return "";
	}

	// What modprobe gives the module: each option of modprobe.d in turn,
	// the last one of a parameter the one it keeps.
	void options(const std::string &module)
	{
		ToolResult r = run_program(
			{ "sh", "-c",
			  "cat \"$1\"/etc/modprobe.d/*.conf 2>/dev/null", "sh",
			  root_ });
		std::istringstream lines(r.out);
		for (std::string line; std::getline(lines, line);) {
			std::istringstream w(line);
			std::string word, m;
			w >> word >> m;
			if (word != "options" ||
			    sysfs_name(m) != sysfs_name(module))
				continue;
			while (w >> word) {
				const size_t eq = word.find('=');
				if (eq != std::string::npos)
					write_file(root_ + "/sys/module/" +
							   sysfs_name(module) +
							   "/parameters/" +
							   word.substr(0, eq),
						   word.substr(eq + 1) + "\n");
			}
		}
	}

	// A sound module's cards go with it, and their nodes with them; a
	// PCI driver of its own lets its devices go.
	void drop_sound(const std::string &module)
	{
		const std::string drv = module == "snd_bt87x"	? "snd_bt87x"
					: module == "cx88_alsa" ? "cx88_audio"
								: "";
		std::string gone;
		for (const std::string &addr : addresses()) {
			const std::string d = driver(addr);
			if (drv.empty() ? !(module == "saa7134_alsa" &&
					    d == "saa7134")
					: d != drv)
				continue;
			if (!drv.empty())
				must(unlink((devices() + addr + "/driver")
						    .c_str()) == 0,
				     "unlink");
			gone += " " + real_path(devices() + addr) + "/sound";
		}
		if (gone.empty())
			return;
		must(run_program({ "sh", "-c", "rm -rf $1", "sh", gone })
				     .status == 0,
		     "rm");
		// What no longer leads anywhere, udev takes away.
		run_program({ "find", root_ + "/sys/class", "-xtype", "l",
			      "-delete" });
		const char stale_nodes[] =
			"for n in \"$1\"/dev/snd/*; do "
			"[ -e \"$1/sys/class/sound/${n##*/}\" ] || rm -f "
			"\"$n\"; "
			"done";
		run_program({ "sh", "-c", stale_nodes, "sh", root_ });
	}

	// The kernel removes a module that nothing holds, and the devices
	// it had are free.
	std::string unload(const std::string &module)
	{
		const std::string dir = root_ + "/sys/module/" + module;
		if (access((dir + "/refcnt").c_str(), F_OK) != 0)
			return "rmmod: " + module + " is not loaded";
		for (const std::string &h : directory_names(dir + "/holders"))
			if (access((root_ + "/sys/module/" + h + "/refcnt")
					   .c_str(),
				   F_OK) == 0)
				return "rmmod: " + module + " is in use by " +
				       std::string(h);
		drop_sound(module);
		// The kernel takes the module's whole directory away.
		must(run_program({ "rm", "-rf", dir }).status == 0, "rm");
		for (const std::string &addr : addresses()) {
			char target[4096];
			const std::string link = devices() + addr + "/driver";
			ssize_t n = readlink(link.c_str(), target,
					     sizeof(target) - 1);
			if (n > 0 && std::string(target, (size_t)n)
						     .rfind("/" + module) ==
					     (size_t)n - module.size() - 1)
				must(unlink(link.c_str()) == 0, "unlink");
		}
		return "";
	}

	// A DVB module attaches a frontend to each card of its driver that
	// has none, and udev makes its nodes.
	std::string load_dvb(const std::string &module)
	{
		const std::string pci_driver =
			module == "cx88_dvb" ? "cx8802" : "saa7134";
		int adapter = 0;
		for (const std::string &addr : addresses())
			if (access((devices() + addr + "/dvb").c_str(), F_OK) ==
			    0)
				adapter++;
		for (const std::string &addr : addresses())
			if (driver(addr) == pci_driver &&
			    access((devices() + addr + "/dvb").c_str(), F_OK) !=
				    0)
				dvb_adapter(root_, addr, adapter++);
		return "";
	}

	std::string trigger_dvb()
	{
		const std::string dir = root_ + "/sys/class/dvb/";
		DIR *d = opendir(dir.c_str());
		for (struct dirent *e; d && (e = readdir(d));) {
			const std::string uevent = dir + e->d_name + "/uevent";
			if (access(uevent.c_str(), F_OK) != 0)
				continue;
			std::smatch m;
			const std::string text = read_file(uevent);
			static const std::regex devname("DEVNAME=(\\S+)");
			if (std::regex_search(text, m, devname))
				node_of(root_ + "/dev/" + m[1].str(),
					dir + e->d_name + "/dev");
		}
		if (d)
			closedir(d);
		return "";
	}

	// The card= option that modprobe.d gives MODULE, "" for none.
	std::string card_option(const std::string &module) const
	{
		std::string line, value;
		for (const std::string &n :
		     directory_names(root_ + "/etc/modprobe.d")) {
			std::istringstream in(
				read_file(root_ + "/etc/modprobe.d/" + n));
			std::smatch m;
			static const std::regex card(
				"^options (\\S+) .*\\bcard=(\\S+)");
			while (std::getline(in, line))
				if (std::regex_search(line, m, card) &&
				    m[1] == module)
					value = m[2];
		}
		return value;
	}

	// saa7134 logs the card it takes, and the board the card= option
	// gives it, as the real driver does.
	void log_probe(const std::string &module, const std::string &addr,
		       size_t nr)
	{
		if (module != "saa7134")
			return;
		std::string option = card_option(module), entry;
		std::istringstream entries(option);
		for (size_t i = 0; i <= nr; i++)
			if (!std::getline(entries, entry, ','))
				entry = "-1";
		const std::string name = "saa7134[" + std::to_string(nr) + "]";
		std::string log = read_file(root_ + "/dev/kmsg");
		log += "6,90000,1,-;saa7134: " + name + ": found at " + addr +
		       ", rev: 1, irq: 11, latency: 0, mmio: 0xfebc0000\n";
		if (entry != "-1")
			log += "6,90001,2,-;saa7134: " + name +
			       ": subsystem: 1043:4843, board: board " + entry +
			       " [card=" + entry + ",insmod option]\n";
		write_file(root_ + "/dev/kmsg", log);
	}

	// The kernel binds a free device that one of the module's aliases
	// names when the module is loaded.
	std::string load(const std::string &module)
	{
		std::vector<Alias> aliases;

		write_file(root_ + "/sys/module/" + sysfs_name(module) +
				   "/refcnt",
			   "1\n");
		options(module);
		if (sysfs_name(module) == "cx88_dvb" ||
		    sysfs_name(module) == "saa7134_dvb")
			return load_dvb(sysfs_name(module));
		const std::string name = sysfs_name(module);
		if (name == "saa7134_alsa" || name == "cx88_alsa" ||
		    name == "snd_bt87x")
			return load_sound(name);
		if (name == "ir_kbd_i2c")
			return load_ir();
		if (read_alias_file(alias_list(), aliases))
			return "modprobe: no alias list";
		size_t nr = 0;
		for (const std::string &addr : addresses())
			for (const Alias &a : aliases)
				if (!bound(addr) &&
				    tv_families[a.family].driver == module &&
				    alias_binds(a, id(addr, "vendor"),
						id(addr, "device"),
						id(addr, "subsystem_vendor"),
						id(addr, "subsystem_device"))) {
					bind(addr, module);
					log_probe(module, addr, nr++);
				}
		return "";
	}

	std::string driver_file(const std::string &value,
				const std::string &driver,
				const std::string &file)
	{
		if (file == "unbind") {
			if (!bound(value))
				return "unbind: " + value + " is not bound";
			must(unlink((devices() + value + "/driver").c_str()) ==
				     0,
			     "unlink");
		} else if (file == "bind") {
			if (bound(value))
				return "bind: " + value + " is bound";
			bind(value, driver);
		} else {
			char *end;
			const unsigned long v =
				strtoul(value.c_str(), &end, 16);
			const unsigned long d = strtoul(end, &end, 16);
			if (*end != '\0')
				return "new_id: " + value;
			for (const std::string &addr : addresses())
				if (!bound(addr) && id(addr, "vendor") == v &&
				    id(addr, "device") == d)
					bind(addr, driver);
		}
		return "";
	}

	// udev makes the node each video4linux device asks for, as sysfs
	// numbers it.
	std::string trigger()
	{
		for (const std::string &addr : addresses()) {
			const std::string v4l =
				devices() + addr + "/video4linux/";
			DIR *d = opendir(v4l.c_str());
			for (struct dirent *e; d && (e = readdir(d));) {
				const std::string node =
					root_ + "/dev/" + e->d_name;
				if (e->d_name[0] == '.' ||
				    access(node.c_str(), F_OK) == 0)
					continue;
				const std::string number =
					read_file(v4l + e->d_name + "/dev");
				char *end;
				const unsigned long ma =
					strtoul(number.c_str(), &end, 10);
				const unsigned long mi =
					strtoul(end + 1, &end, 10);
				device_node(node, (unsigned)mi, (unsigned)ma);
			}
			if (d)
				closedir(d);
		}
		return "";
	}
};

int link_index(const json &card)
{
	const json &links = card["links"];

	if (card["broken_link"].is_null())
		return (int)links.size();
	for (size_t i = 0; i < links.size(); i++)
		if (links[i]["link"] == card["broken_link"])
			return (int)i;
	return -1;
}

// A fix fixes, where it was asked for: on every system of the table, given
// as --root, the commands of the fix of each card's first broken link act
// on the root alone; run as printed, and what its advice asks of the
// system that runs the kernel done, they take that card's chain past the
// link. A fix that is something to do by hand has no commands.
TEST(StatusFix, EveryCommandTakesTheChainPastItsLink)
{
	if (!TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built without libpci: no bus to read";
	REQUIRE_DEVICE_NODES();
	// tvdetect runs chrooted in the fake root, in a user namespace where
	// the test is not root.
	REQUIRE_NAMESPACES();
	setenv("TZ", "UTC", 1);
	for (const StatusCase &c : status_cases()) {
		SCOPED_TRACE(c.name);
		if (c.as_nobody)
			continue; // the fixes are root's to run
		TempDir tmp;
		const std::string &root = tmp.path();
		lay_out_system(c, root);
		if (c.tweak)
			c.tweak(root);
		const std::string pci_ids = import_fixtures + "/pci.ids";
		const std::vector<std::string> args = { "status", "--root",
							root,	  "--pci-ids",
							pci_ids,  "--json" };
		FakeSystem sys(root);
		const json before = json::parse(run_tool(args).out);
		for (const json &card : before["cards"]) {
			const int at = link_index(card);
			if (card["broken_link"].is_null())
				continue;
			const json &link = card["links"][(size_t)at];
			if (link["fix_commands"].empty() &&
			    link["kernel_commands"].empty())
				continue;
			for (const std::string cmd : link["fix_commands"]) {
				EXPECT_EQ(path_outside(cmd, root), "") << cmd;
				ASSERT_EQ(sys.run(cmd), "") << cmd;
			}
			if (!link["kernel_commands"].empty()) {
				EXPECT_NE(
					link["advice"].get<std::string>().find(
						"the system that runs kernel " +
						std::string(release) +
						", run: "),
					std::string::npos)
					<< link["advice"];
			}
			for (const std::string cmd : link["kernel_commands"])
				ASSERT_EQ(sys.kernel(cmd), "") << cmd;
			const json after = json::parse(run_tool(args).out);
			const json *now = nullptr;
			for (const json &a : after["cards"])
				if (a["address"] == card["address"])
					now = &a;
			ASSERT_NE(now, nullptr) << card["address"];
			EXPECT_GT(link_index(*now), at)
				<< card["address"] << " still breaks at "
				<< (*now)["broken_link"] << " after "
				<< card["links"][(size_t)at]["fix"];
		}
	}
}

} // namespace

} // namespace status_test
