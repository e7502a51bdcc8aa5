// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel log's records and what status reads in them of a card's
// board: the fixtures are what the drivers' own formats print (the kernel
// messages stage checks the formats against the modules), and
// saa7134-standin.kmsg what the real saa7134 of bookworm's 6.1 686 kernel
// logged when the boot test bound it to QEMU's e1000 (tests/boot).
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "board_cases.h"
#include "detect_module.h"
#include "facts.h"
#include "fake_etc.h"
#include "model/board.h"
#include "model/hwconf.h"
#include "model/kmsg.h"
#include "model/status.h"
#include "temp_dir.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace board_test
{

using namespace tvcards;
using namespace tvcards_test;

namespace
{

const std::string fixtures = TVCARDS_BOARD_FIXTURES;
const int bttv = 0, cx88 = 1, saa7134 = 2;

std::vector<KmsgRecord> records(const std::string &name)
{
	return parse_kmsg(read_file(fixtures + "/" + name));
}

TEST(Kmsg, RecordsEscapesAndDictionary)
{
	std::vector<KmsgRecord> r =
		parse_kmsg("6,12,345,-;one\\x0atwo \\x5c \\x1b[2J \\q\n"
			   " SUBSYSTEM=pci\n"
			   " DEVICE=+pci:0000:00:05.0\n"
			   "not a record\n"
			   "x,1,2,-;not one either\n"
			   "12,13,346,c;written from userspace\n"
			   " DEVICE=+pci:0000:00:06.0\n"
			   "4,14,347,c;next\n");
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].level, 6);
	EXPECT_EQ(r[0].seq, 12u);
	EXPECT_EQ(r[0].usec, 345u);
	// Decoded to the bytes the driver printed, escape byte and all: the
	// text is data, quoted where it is shown.
	EXPECT_EQ(r[0].message, "one\ntwo \\ \x1b[2J \\q");
	EXPECT_EQ(r[0].device, "+pci:0000:00:05.0");
	// The user facility's record (12: facility 1, level 4) is no
	// driver's, nor is its dictionary.
	EXPECT_EQ(r[1].level, 4);
	EXPECT_EQ(r[1].facility, 0);
	EXPECT_EQ(r[1].seq, 14u);
	EXPECT_EQ(r[1].message, "next");
	EXPECT_EQ(r[1].device, "");
}

// Under another root the log is a plain file; anything else is refused
// at once, never waited on.
TEST(Kmsg, PlainFileOnly)
{
	TempDir tmp;
	const std::string file = tmp.path() + "/kmsg",
			  fifo = tmp.path() + "/fifo";
	write_file(file, "6,1,2,-;hello\n");
	KmsgRead k = read_kmsg(file, true);
	EXPECT_EQ(k.error, "");
	ASSERT_EQ(k.records.size(), 1u);
	EXPECT_EQ(k.records[0].message, "hello");

	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	k = read_kmsg(fifo, true);
	EXPECT_EQ(k.error, "not a regular file");
	EXPECT_TRUE(k.records.empty());

	k = read_kmsg(tmp.path() + "/none", true);
	EXPECT_EQ(k.error, "No such file or directory");
	EXPECT_FALSE(k.root_can_tell);
}

struct LogCase {
	const char *fixture;
	int family;
	const char *address;
	const char *instance; // "" where no probe
	int card;
	const char *name;
	const char *how;
	const char *unknown;
	size_t listed;
};

void PrintTo(const LogCase &c, std::ostream *os)
{
	*os << c.fixture << " " << c.address;
}

class BoardLogTest : public testing::TestWithParam<LogCase>
{
};

TEST_P(BoardLogTest, ChoiceOfTheCard)
{
	const LogCase &c = GetParam();
	BoardLog log = parse_board_log(records(c.fixture), c.family);
	auto it = log.boards.find(pci_slot(c.address));
	if (*c.instance == 0) {
		EXPECT_EQ(it, log.boards.end());
		return;
	}
	ASSERT_NE(it, log.boards.end());
	const LoggedBoard &b = it->second;
	EXPECT_TRUE(b.probed);
	EXPECT_EQ(b.instance, c.instance);
	EXPECT_TRUE(b.chosen);
	EXPECT_EQ(b.card, c.card);
	EXPECT_EQ(b.name, c.name);
	EXPECT_EQ(b.how, c.how);
	EXPECT_EQ(b.unknown, c.unknown);
	EXPECT_EQ(b.list.size(), c.listed);
}

INSTANTIATE_TEST_SUITE_P(
	Drivers, BoardLogTest,
	testing::Values(
		LogCase{ "saa7134-standin.kmsg", saa7134, "0000:00:03.0",
			 "saa100e[0]", 0, "UNKNOWN/GENERIC", "autodetected",
			 "I can't identify it automatically", 198 },
		LogCase{ "saa7134-unknown.kmsg", saa7134, "0000:00:05.0",
			 "saa7134[0]", 0, "UNKNOWN/GENERIC", "autodetected",
			 "Board is currently unknown", 7 },
		LogCase{ "saa7134-firmware.kmsg", saa7134, "0000:00:05.0",
			 "saa7134[0]", 53, "ASUS TV-FM 7133", "insmod option",
			 "", 0 },
		LogCase{ "bttv.kmsg", bttv, "0000:00:06.0", "bttv0", 10,
			 "Hauppauge (bt878)", "autodetected", "", 0 },
		LogCase{ "bttv.kmsg", bttv, "0000:00:07.0", "bttv1", 0,
			 " *** UNKNOWN/GENERIC *** ", "autodetected", "UNKNOWN",
			 0 },
		LogCase{ "cx88.kmsg", cx88, "0000:01:00.0", "cx88[0]", 18,
			 "Hauppauge Nova-T DVB-T", "autodetected", "", 0 },
		LogCase{ "cx88.kmsg", cx88, "0000:02:00.0", "cx88[1]", 0,
			 "UNKNOWN/GENERIC", "autodetected",
			 "Your board isn't known (yet) to the driver", 4 },
		// Another driver's lines are not this one's.
		LogCase{ "bttv.kmsg", saa7134, "0000:00:06.0", "", 0, "", "",
			 "", 0 },
		LogCase{ "saa7134-unknown.kmsg", cx88, "0000:00:05.0", "", 0,
			 "", "", "", 0 }));

TEST(BoardLog, ListEntriesAndFirmware)
{
	BoardLog log =
		parse_board_log(records("saa7134-unknown.kmsg"), saa7134);
	const LoggedBoard &b = log.boards["0000:00:05"];
	ASSERT_EQ(b.list.size(), 7u);
	EXPECT_EQ(b.list[0].card, 0);
	EXPECT_EQ(b.list[0].name, "UNKNOWN/GENERIC");
	EXPECT_EQ(b.list[0].ids, "");
	EXPECT_EQ(b.list[6].card, 142);
	// %-40.40s cuts the name; the ids follow it.
	EXPECT_EQ(b.list[6].name, "Hauppauge WinTV-HVR1110 DVB-T/Hybrid");
	EXPECT_EQ(b.list[6].ids, "0070:6700 0070:6701 0070:6702");

	log = parse_board_log(records("saa7134-firmware.kmsg"), saa7134);
	// The loader's two lines of one failure are one failure.
	ASSERT_EQ(log.firmware.size(), 2u);
	EXPECT_EQ(log.firmware[0].device, "1-0061");
	EXPECT_EQ(log.firmware[0].file, "xc3028-v27.fw");
	EXPECT_EQ(log.firmware[0].error, -2);
	EXPECT_EQ(log.firmware[1].device, "0000:00:03.0");
}

TEST(BoardRank, ClosestNamesFirst)
{
	const std::vector<BoardChoice> list =
		parse_board_log(records("saa7134-unknown.kmsg"), saa7134)
			.boards["0000:00:05"]
			.list;
	std::vector<BoardChoice> r =
		rank_boards(list, "ASUSTeK Computer Inc. TV-FM 7133", 3);
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].card, 53); // asus, fm, 7133
	EXPECT_EQ(r[1].card, 78); // asustek
	EXPECT_GT(r[0].score, r[1].score);
	r = rank_boards(list, "Hauppauge", 1);
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].card, 142);
	// The generic board is never a candidate, and "TV" alone is no
	// likeness.
	EXPECT_TRUE(rank_boards(list, "UNKNOWN/GENERIC TV", 3).empty());
	EXPECT_TRUE(rank_boards(list, "", 3).empty());
}

// The whole list as the real driver printed it.
TEST(BoardRank, TheRealList)
{
	const std::vector<BoardChoice> list =
		parse_board_log(records("saa7134-standin.kmsg"), saa7134)
			.boards["0000:00:03"]
			.list;
	ASSERT_EQ(list.size(), 198u);
	EXPECT_EQ(list[25].name, "ASUS TV-FM 7133");
	EXPECT_EQ(list[25].ids, "1043:4843");
	std::vector<BoardChoice> r =
		rank_boards(list, "ASUSTeK Computer Inc. TV-FM 7133", 3);
	ASSERT_EQ(r.size(), 3u);
	EXPECT_EQ(r[0].card, 25);
	EXPECT_EQ(r[1].card, 16); // ASUS TV-FM 7134
	// The stand-in's own names are like none of them.
	EXPECT_TRUE(rank_boards(list, "Red Hat, Inc. QEMU Virtual Machine", 3)
			    .empty());
}

TEST(Modprobe, OptionsOfTheModuleFirstDirectoryWins)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	write_file(root + "/etc/modprobe.d/tv.conf",
		   "# options saa7134 card=1\n"
		   "options  saa7134\tcard=53 tuner=54\n"
		   "options saa7134x card=2\n"
		   "options cx88xx card=3\n");
	write_file(root + "/lib/modprobe.d/tv.conf",
		   "options saa7134 card=9\n");
	write_file(root + "/lib/modprobe.d/other.conf",
		   "options saa7134 tuner=1\n");
	write_file(root + "/etc/modprobe.d/notes.txt",
		   "options saa7134 card=7\n");
	std::vector<ModprobeOption> o = modprobe_options(root, "saa7134");
	ASSERT_EQ(o.size(), 2u);
	EXPECT_EQ(o[0].file, "/etc/modprobe.d/tv.conf");
	EXPECT_EQ(o[0].line, 2);
	EXPECT_EQ(o[0].text, "options  saa7134\tcard=53 tuner=54");
	EXPECT_EQ(o[1].file, "/lib/modprobe.d/other.conf");
	o = modprobe_options(root, "cx88-xx");
	ASSERT_EQ(o.size(), 0u);
	o = modprobe_options(root, "cx88xx");
	ASSERT_EQ(o.size(), 1u);
	EXPECT_EQ(o[0].line, 4);
}

// Whether bash reads COMMAND as one plain command.
std::string bash_faults(const std::string &command)
{
	ToolResult r = run_program({ "bash", "-n", "-c", command });
	return r.status == 0 ? "" : "bash -n: " + r.err;
}

} // namespace

namespace tvcards_test
{
void PrintTo(const BoardCase &c, std::ostream *os)
{
	*os << c.name;
}
} // namespace tvcards_test

namespace
{

class BoardCaseTest : public testing::TestWithParam<BoardCase>
{
};

// Every class of the board link's faults, for each family, on logs that
// the drivers' formats print (the kernel messages stage runs the same
// table on the formats of bookworm's and trixie's modules).
TEST_P(BoardCaseTest, WhatStatusMakesOfIt)
{
	const BoardCase &c = GetParam();
	EXPECT_EQ(check_board_case(c, builtin_formats()), "");
	std::string why;
	TempDir tmp;
	const BoardLink b =
		case_board(c, case_log(c, builtin_formats(), why), tmp.path());
	for (const std::string &cmd : board_fix(b).commands)
		EXPECT_EQ(bash_faults(cmd), "") << cmd;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardCaseTest, testing::ValuesIn(board_cases()),
			 [](const testing::TestParamInfo<BoardCase> &info) {
				 std::string n;
				 for (const char *p = info.param.name; *p; p++)
					 n += isalnum((unsigned char)*p) ? *p
									 : '_';
				 return n;
			 });

// The loaded modules that hold the one to reload come out before what
// they hold, whichever source tells of them.
TEST(BoardModules, RemovalOrderFromDependenciesAndHolders)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	for (const char *m : { "cx88xx", "cx8800", "cx8802", "cx88_dvb",
			       "cx88_blackbird", "cx88_alsa", "videodev" })
		write_file(root + "/sys/module/" + m + "/refcnt", "1\n");
	// cx88_blackbird only in holders/, a dash in modules.dep's names.
	write_file(root + "/sys/module/cx8802/holders/cx88_blackbird", "");
	write_file(
		root + "/lib/modules/r/modules.dep",
		"kernel/cx88/cx8800.ko.xz: kernel/cx88/cx88xx.ko.xz "
		"kernel/videodev.ko.xz\n"
		"kernel/cx88/cx8802.ko.xz: kernel/cx88/cx88xx.ko.xz\n"
		"kernel/cx88/cx88-dvb.ko.xz: kernel/cx88/cx8802.ko.xz "
		"kernel/cx88/cx88xx.ko.xz\n"
		"kernel/cx88/cx88-alsa.ko.xz: kernel/cx88/cx88xx.ko.xz\n"
		"kernel/cx88/cx88-vp3054-i2c.ko.xz: kernel/cx88/cx88xx.ko.xz\n"
		"kernel/cx88/cx88xx.ko.xz: kernel/videodev.ko.xz\n");
	const ModuleGraph g = read_module_graph(root, "r");
	const std::vector<std::string> order = removal_order(g, "cx88xx");
	EXPECT_EQ(order, (std::vector<std::string>{ "cx8800", "cx88_blackbird",
						    "cx88_dvb", "cx8802",
						    "cx88_alsa", "cx88xx" }));
	EXPECT_EQ(removal_order(g, "videodev").back(), "videodev");
	EXPECT_EQ(removal_order(g, "videodev").size(), 7u);
}

// Without the log, or with the driver not bound, nothing is known.
TEST(BoardJudge, NotKnownWithoutTheLogOrTheDriver)
{
	TempDir tmp;
	const BoardCase c = board_cases()[0];
	std::string why;
	BoardLink b =
		case_board(c, case_log(c, builtin_formats(), why), tmp.path());
	b.bound = false;
	Link l;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::unknown);
	EXPECT_EQ(l.fix, "");
	EXPECT_EQ(l.advice, "");
	b.bound = true;
	b.log_error = "Operation not permitted";
	b.root_can_tell = true;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::unknown);
	EXPECT_EQ(board_text(b), "/dev/kmsg cannot be read: Operation not "
				 "permitted (root can tell)");
}

// cx88's instance is the core's own, as its I2C adapter is named in
// sysfs under the function that made it, where the log has lost the first
// card's probe.
TEST(BoardJudge, Cx88InstanceFromSysfs)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	BoardCase c = board_cases()[0];
	for (const BoardCase &k : board_cases())
		if (std::string(k.name) == "cx88 one card unknown")
			c = k;
	std::string why;
	const std::string log = case_log(c, builtin_formats(), why);
	ASSERT_EQ(why, "");
	EXPECT_EQ(case_board(c, log, root).logged.instance, "cx88[0]");
	write_file(root + "/sys/bus/pci/devices/0000:02:00.2/i2c-3/name",
		   "cx88[1]\n");
	const BoardLink b = case_board(c, log, root);
	EXPECT_EQ(b.logged.instance, "cx88[1]");
	EXPECT_EQ(b.index, 1u);
	EXPECT_EQ(board_fix(b).commands.at(0),
		  "printf '%s\\n' 'options cx88xx card=-1,44' "
		  ">>/etc/modprobe.d/tvcards.conf");
}

// The tuner on the card's I2C bus 1 lacks its firmware; the other
// device's failure is not the card's. The file's name is data: quoted in
// the advice, never a command.
TEST(BoardJudge, FirmwareOfTheCardOnly)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	write_file(root + "/sys/bus/pci/devices/0000:00:05.0/i2c-1/name",
		   "saa7134[0]\n");
	write_file(root + "/sys/module/saa7134/parameters/tuner",
		   "54,-1,-1,-1\n");
	BoardCase c = board_cases()[0];
	c.card_param = "53,-1,-1,-1";
	const std::string log =
		read_file(fixtures + "/saa7134-firmware.kmsg") +
		"4,600,1,-;saa7134 0000:00:05.0: Direct firmware load for "
		"a'$(reboot)\\x1b.fw failed with error -2\n";
	BoardLink b = case_board(c, log, root);
	ASSERT_EQ(b.firmware.size(), 2u);
	EXPECT_EQ(b.card_param, "53");
	EXPECT_EQ(b.tuner_param, "54");
	Link l;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::broken);
	EXPECT_TRUE(l.commands.empty());
	EXPECT_EQ(l.fix, "");
	EXPECT_EQ(l.advice,
		  "the firmware file \"xc3028-v27.fw\" for \"1-0061\" is "
		  "missing: put it at \"/lib/firmware/xc3028-v27.fw\", then "
		  "run: rmmod saa7134_alsa saa7134 && modprobe -a saa7134 "
		  "saa7134_alsa");
	EXPECT_NE(board_text(b).find("\"a'$(reboot)\\x1b.fw\""),
		  std::string::npos)
		<< board_text(b);
}

} // namespace

} // namespace board_test
