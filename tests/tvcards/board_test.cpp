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

#include "detect_module.h"
#include "facts.h"
#include "fake_etc.h"
#include "model/board.h"
#include "model/hwconf.h"
#include "model/kmsg.h"
#include "model/status.h"
#include "temp_dir.h"
#include "tool.h"

using namespace tvcards;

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

struct BoardCase {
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

void PrintTo(const BoardCase &c, std::ostream *os)
{
	*os << c.fixture << " " << c.address;
}

class BoardLogTest : public testing::TestWithParam<BoardCase>
{
};

TEST_P(BoardLogTest, ChoiceOfTheCard)
{
	const BoardCase &c = GetParam();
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
		BoardCase{ "saa7134-standin.kmsg", saa7134, "0000:00:03.0",
			   "saa100e[0]", 0, "UNKNOWN/GENERIC", "autodetected",
			   "I can't identify it automatically", 198 },
		BoardCase{ "saa7134-unknown.kmsg", saa7134, "0000:00:05.0",
			   "saa7134[0]", 0, "UNKNOWN/GENERIC", "autodetected",
			   "Board is currently unknown", 7 },
		BoardCase{ "saa7134-firmware.kmsg", saa7134, "0000:00:05.0",
			   "saa7134[0]", 53, "ASUS TV-FM 7133", "insmod option",
			   "", 0 },
		BoardCase{ "bttv.kmsg", bttv, "0000:00:06.0", "bttv0", 10,
			   "Hauppauge (bt878)", "autodetected", "", 0 },
		BoardCase{ "bttv.kmsg", bttv, "0000:00:07.0", "bttv1", 0,
			   " *** UNKNOWN/GENERIC *** ", "autodetected",
			   "UNKNOWN", 0 },
		BoardCase{ "cx88.kmsg", cx88, "0000:01:00.0", "cx88[0]", 18,
			   "Hauppauge Nova-T DVB-T", "autodetected", "", 0 },
		BoardCase{ "cx88.kmsg", cx88, "0000:02:00.0", "cx88[1]", 0,
			   "UNKNOWN/GENERIC", "autodetected",
			   "Your board isn't known (yet) to the driver", 4 },
		// Another driver's lines are not this one's.
		BoardCase{ "bttv.kmsg", saa7134, "0000:00:06.0", "", 0, "", "",
			   "", 0 },
		BoardCase{ "saa7134-unknown.kmsg", cx88, "0000:00:05.0", "", 0,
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

PciFunction function(unsigned vendor, unsigned device, unsigned subvendor,
		     unsigned subdevice)
{
	PciFunction fn{};
	fn.vendor = vendor;
	fn.device = device;
	fn.subvendor = subvendor;
	fn.subdevice = subdevice;
	return fn;
}

const PciFunction saa7133 = function(0x1131, 0x7133, 0x1043, 0x4843);
const PciFunction cx23880 = function(0x14f1, 0x8800, 0x18ac, 0xd810);
const PciFunction bt878 = function(0x109e, 0x036e, 0x0070, 0x13eb);

// The modules of a running system: each loaded one with what it needs,
// as modules.dep and /sys/module/*/holders give them.
struct Loaded {
	const char *module;
	std::vector<const char *> needs;
};

// What the log and the system hold for a card, and what status makes of
// its board link.
struct JudgeCase {
	const char *name;
	std::string log; // records; "@FILE" for a fixture
	int family;
	const char *address;
	PciFunction fn;
	const char *wanted; // pci.ids' names of the subsystem
	std::vector<Loaded> modules;
	const char *card_param; // "" for none
	const char *state;
	std::vector<std::string> commands;
	const char *advice; // the start of it; "" for none
};

void PrintTo(const JudgeCase &c, std::ostream *os)
{
	*os << c.name;
}

const char probe0[] = "6,1,1,-;saa7134: saa7134[0]: found at 0000:00:05.0, "
		      "rev: 1, irq: 11, latency: 0, mmio: 0xfebc0000\n";
const char probe1[] = "6,20,20,-;saa7134: saa7134[1]: found at 0000:00:06.0, "
		      "rev: 1, irq: 10, latency: 0, mmio: 0xfebd0000\n";
const char known0[] = "6,2,2,-;saa7134: saa7134[0]: subsystem: 1043:4843, "
		      "board: ASUS TV-FM 7133 [card=53,autodetected]\n";
const char option0[] = "6,2,2,-;saa7134: saa7134[0]: subsystem: 1043:4843, "
		       "board: ASUS TV-FM 7133 [card=53,insmod option]\n";
// saa7134[1]'s unknown board, with the list the driver prints.
const char unknown1[] =
	"4,21,21,-;saa7134: saa7134: Board is currently unknown. You might "
	"try to use the card=<nr>\\x0asaa7134: insmod option to specify "
	"which board do you have, but this is\n"
	"4,22,22,-;saa7134: saa7134:   card=0 -> UNKNOWN/GENERIC          "
	"                      \n"
	"4,23,23,-;saa7134: saa7134:   card=53 -> ASUS TV-FM 7133          "
	"                      1043:4843\n"
	"4,24,24,-;saa7134: saa7134:   card=78 -> ASUSTeK P7131 Dual       "
	"                      1043:4862\n"
	"6,25,25,-;saa7134: saa7134[1]: subsystem: 1043:4843, board: "
	"UNKNOWN/GENERIC [card=0,autodetected]\n";

const std::vector<Loaded> saa_alsa = { { "saa7134", { "videodev" } },
				       { "saa7134_alsa", { "saa7134" } },
				       { "videodev", {} } };
const std::vector<Loaded> cx88_all = {
	{ "cx88xx", { "videodev" } },	   { "cx8800", { "cx88xx" } },
	{ "cx88_alsa", { "cx88xx" } },	   { "cx8802", { "cx88xx" } },
	{ "cx88_dvb", { "cx8802", "cx88xx" } }, { "videodev", {} }
};

std::vector<JudgeCase> judge_cases()
{
	const std::string cx88_unknown_card =
		"6,1,1,-;cx8800: found at 0000:01:00.0, rev: 5, irq: 16, "
		"latency: 32, mmio: 0xfa000000\n";
	return {
		{ "saa7134 unknown: its holder removed first, both loaded "
		  "again",
		  "@saa7134-unknown.kmsg", saa7134, "0000:00:05.0", saa7133,
		  "ASUSTeK Computer Inc. TV-FM 7133", saa_alsa,
		  "-1,-1,-1,-1\n", "broken",
		  { "printf '%s\\n' 'options saa7134 card=53' "
		    ">>/etc/modprobe.d/tvcards.conf",
		    "rmmod saa7134_alsa saa7134", "modprobe -a saa7134 saa7134_alsa" },
		  "card 53 \"ASUS TV-FM 7133\" is the closest of saa7134's "
		  "boards to \"ASUSTeK Computer Inc. TV-FM 7133\"; then 78 "
		  "\"ASUSTeK P7131 Dual\"" },
		{ "saa7134 second card unknown: its own entry, the first "
		  "card's kept",
		  std::string(probe0) + known0 + probe1 + unknown1, saa7134,
		  "0000:00:06.0", saa7133, "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa, "-1,-1,-1,-1\n", "broken",
		  { "printf '%s\\n' 'options saa7134 card=-1,53' "
		    ">>/etc/modprobe.d/tvcards.conf",
		    "rmmod saa7134_alsa saa7134", "modprobe -a saa7134 saa7134_alsa" },
		  "card 53" },
		{ "saa7134 second card unknown, the first's board an option",
		  std::string(probe0) + option0 + probe1 + unknown1, saa7134,
		  "0000:00:06.0", saa7133, "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa, "53,-1,-1,-1\n", "broken",
		  { "printf '%s\\n' 'options saa7134 card=53,53' "
		    ">>/etc/modprobe.d/tvcards.conf",
		    "rmmod saa7134_alsa saa7134", "modprobe -a saa7134 saa7134_alsa" },
		  "card 53" },
		{ "saa7134 first of two cards known", std::string(probe0) +
		  known0 + probe1 + unknown1, saa7134, "0000:00:05.0", saa7133,
		  "ASUSTeK Computer Inc. TV-FM 7133", saa_alsa, "", "ok", {},
		  "" },
		{ "saa7134 unknown, no candidate: advice, no command",
		  "@saa7134-unknown.kmsg", saa7134, "0000:00:05.0", saa7133,
		  "Acme Widgets Frobnicator", saa_alsa, "", "broken", {},
		  "choose the card's board by its number (none of the 7 boards "
		  "that saa7134 logged is named like \"Acme Widgets "
		  "Frobnicator\") and give it as entry 1 of the card option of "
		  "saa7134 in /etc/modprobe.d/tvcards.conf, then run: rmmod "
		  "saa7134_alsa saa7134 && modprobe -a saa7134 saa7134_alsa" },
		{ "bttv UNKNOWN, the board given by card=",
		  "6,1,1,-;bttv: 0: Bt878 (rev 17) at 0000:00:06.0, irq: 10, "
		  "latency: 32, mmio: 0xfebfe000\n"
		  "6,2,2,-;bttv: 0: subsystem: 0070:13eb (UNKNOWN)\n"
		  "6,3,3,-;bttv: 0: using: Hauppauge (bt878) [card=10,insmod "
		  "option]\n",
		  bttv, "0000:00:06.0", bt878, "Hauppauge WinTV", {
		  { "bttv", {} } }, "10,-1\n", "ok", {}, "" },
		{ "bttv UNKNOWN autodetected, no list", "@bttv.kmsg", bttv,
		  "0000:00:07.0", bt878, "Hauppauge WinTV", { { "bttv", {} } },
		  "", "broken", {}, "choose the card's board by its number (bttv "
		  "logged no list of them) and give it as entry 2 of the card "
		  "option of bttv" },
		{ "cx88 unknown: every holder of cx88xx, cx8800 loaded first",
		  "@cx88.kmsg", cx88, "0000:02:00.0", cx23880,
		  "DViCO FusionHDTV 3 Gold-Q", cx88_all, "-1,-1\n", "broken",
		  { "printf '%s\\n' 'options cx88xx card=-1,44' "
		    ">>/etc/modprobe.d/tvcards.conf",
		    "rmmod cx8800 cx88_dvb cx8802 cx88_alsa cx88xx",
		    "modprobe -a cx8800 cx88_dvb cx8802 cx88_alsa" },
		  "card 44 \"DViCO FusionHDTV 5 Gold\"" },
		{ "cx88 core made by the MPEG function first, two cards",
		  "6,1,1,-;cx88xx: subsystem: 0070:9002, board: Hauppauge "
		  "Nova-T DVB-T [card=18,autodetected], frontend(s): 1\n"
		  "6,2,2,-;cx8802: found at 0000:01:00.2, rev: 5, irq: 16, "
		  "latency: 32, mmio: 0xf9000000\n"
		  "6,3,3,-;cx88xx: subsystem: 18ac:d810, board: UNKNOWN/GENERIC "
		  "[card=0,autodetected], frontend(s): 0\n"
		  "6,4,4,-;cx8802: found at 0000:02:00.2, rev: 5, irq: 17, "
		  "latency: 32, mmio: 0xf7000000\n"
		  "6,5,5,-;cx8800: found at 0000:02:00.0, rev: 5, irq: 17, "
		  "latency: 32, mmio: 0xf8000000\n"
		  "6,6,6,-;cx8800: found at 0000:01:00.0, rev: 5, irq: 16, "
		  "latency: 32, mmio: 0xfa000000\n",
		  cx88, "0000:01:00.0", cx23880, "Hauppauge Nova-T", cx88_all,
		  "", "ok", {}, "" },
		{ "cx88 MPEG firmware failure on .2, by the driver manager",
		  cx88_unknown_card +
			  "6,2,2,-;cx88xx: subsystem: 0070:9002, board: "
			  "Hauppauge Nova-T DVB-T [card=18,autodetected], "
			  "frontend(s): 1\n"
			  "4,3,3,-;cx88-mpeg driver manager 0000:01:00.2: Direct "
			  "firmware load for v4l-cx2341x-enc.fw failed with "
			  "error -2\n",
		  cx88, "0000:01:00.0", cx23880, "Hauppauge Nova-T", cx88_all,
		  "", "broken", {},
		  "the firmware file \"v4l-cx2341x-enc.fw\" for "
		  "\"0000:01:00.2\" is missing: put it at "
		  "\"/lib/firmware/v4l-cx2341x-enc.fw\", then run: rmmod cx8800 "
		  "cx88_dvb cx8802 cx88_alsa cx88xx && modprobe -a cx8800 "
		  "cx88_dvb cx8802 cx88_alsa" },
		{ "a board line written from userspace is no driver's",
		  std::string(probe0) +
			  "14,2,2,-;saa7134: saa7134[0]: subsystem: 1043:4843, "
			  "board: UNKNOWN/GENERIC [card=0,autodetected]\n" +
			  "6,3,3,-;saa7134: saa7134[0]: "
			  "subsystem: 1043:4843, board: ASUS TV-FM 7133 "
			  "[card=53,autodetected]\n",
		  saa7134, "0000:00:05.0", saa7133, "ASUSTeK TV-FM 7133",
		  saa_alsa, "", "ok", {}, "" },
	};
}

// A root with the case's modules and parameters.
BoardSources sources(const JudgeCase &c, const std::string &root)
{
	std::string dep;
	for (const Loaded &m : c.modules) {
		write_file(root + "/sys/module/" + m.module + "/refcnt", "1\n");
		dep += std::string("kernel/") + m.module + ".ko:";
		for (const char *n : m.needs)
			dep += std::string(" kernel/") + n + ".ko";
		dep += "\n";
	}
	write_file(root + "/lib/modules/6.1.0-test/modules.dep", dep);
	const std::string param = tv_families[c.family].driver ==
						  std::string("cx8800")
					  ? "cx88xx"
					  : tv_families[c.family].driver;
	if (*c.card_param)
		write_file(root + "/sys/module/" + param + "/parameters/card",
			   c.card_param);
	BoardSources s;
	s.log.path = "/dev/kmsg";
	s.log.records = c.log[0] == '@' ? records(c.log.substr(1))
					: parse_kmsg(c.log);
	for (int i = 0; i < INFILE_NUM; i++)
		s.parsed.push_back(parse_board_log(s.log.records, i));
	s.modules = read_module_graph(root, "6.1.0-test");
	return s;
}

// Whether bash reads COMMAND as one plain command: no comment, no
// compound command, nothing it rejects.
std::string shell_faults(const std::string &command)
{
	std::string faults;
	ToolResult r = run_program({ "bash", "-n", "-c", command });
	if (r.status != 0)
		faults += "bash -n: " + r.err;
	for (const char *word : { " #", " then ", ";", "install " })
		if (command.find(word) != std::string::npos)
			faults += std::string("holds \"") + word + "\"; ";
	return faults;
}

class BoardJudgeTest : public testing::TestWithParam<JudgeCase>
{
};

TEST_P(BoardJudgeTest, StateCommandsAndAdvice)
{
	const JudgeCase &c = GetParam();
	TempDir tmp;
	const BoardSources src = sources(c, tmp.path());
	BoardLink b =
		read_board(tmp.path(), src, c.fn, c.address, c.family, true);
	// No pci.ids in this test: the names are given.
	b.wanted = c.wanted;
	b.ranked = rank_boards(b.logged.list, b.wanted, 3);
	Link l;
	judge_board(b, l);
	EXPECT_EQ(link_state_name(l.state), std::string(c.state));
	EXPECT_EQ(l.commands, c.commands);
	const BoardFix f = board_fix(b);
	EXPECT_EQ(f.advice.substr(0, strlen(c.advice)), c.advice);
	EXPECT_EQ(f.advice.empty(), *c.advice == 0) << f.advice;
	for (const std::string &cmd : l.commands)
		EXPECT_EQ(shell_faults(cmd), "") << cmd;
	// Without a candidate nothing names a board number to paste.
	if (b.ranked.empty()) {
		EXPECT_EQ(l.fix.find("card=N"), std::string::npos) << l.fix;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, BoardJudgeTest,
			 testing::ValuesIn(judge_cases()));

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
	write_file(root + "/lib/modules/r/modules.dep",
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
	JudgeCase c = judge_cases()[0];
	BoardSources src = sources(c, tmp.path());
	BoardLink b = read_board(tmp.path(), src, c.fn, c.address, c.family,
				 false);
	Link l;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::unknown);
	EXPECT_EQ(l.fix, "");
	b.bound = true;
	b.log_error = "Operation not permitted";
	b.root_can_tell = true;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::unknown);
	EXPECT_EQ(board_text(b), "/dev/kmsg cannot be read: Operation not "
				 "permitted (root can tell)");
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
	JudgeCase c = judge_cases()[0];
	c.log = "@saa7134-firmware.kmsg";
	c.card_param = "53,-1,-1,-1\n";
	BoardSources src = sources(c, root);
	src.log.records.push_back(parse_kmsg("4,600,1,-;saa7134 0000:00:05.0: "
					     "Direct firmware load for "
					     "a'$(reboot)\\x1b.fw failed with "
					     "error -2\n")[0]);
	src.parsed[saa7134] = parse_board_log(src.log.records, saa7134);
	BoardLink b = read_board(root, src, c.fn, c.address, c.family, true);
	ASSERT_EQ(b.firmware.size(), 2u);
	EXPECT_EQ(b.card_param, "53");
	EXPECT_EQ(b.tuner_param, "54");
	Link l;
	judge_board(b, l);
	EXPECT_EQ(l.state, LinkState::broken);
	EXPECT_TRUE(l.commands.empty());
	EXPECT_EQ(board_fix(b).advice,
		  "the firmware file \"xc3028-v27.fw\" for \"1-0061\" is "
		  "missing: put it at \"/lib/firmware/xc3028-v27.fw\", then "
		  "run: rmmod saa7134_alsa saa7134 && modprobe -a saa7134 "
		  "saa7134_alsa");
	EXPECT_NE(board_text(b).find("\"a'$(reboot)\\x1b.fw\""),
		  std::string::npos)
		<< board_text(b);
}

// A name that repeats a word is not the closer for it.
TEST(BoardRank, EachWordCountsOnce)
{
	const std::vector<BoardChoice> list = {
		{ 1, "Terratec Cinergy Cinergy Cinergy", "", 0 },
		{ 2, "Terratec Cinergy 400 TV", "", 0 },
	};
	std::vector<BoardChoice> r =
		rank_boards(list, "TerraTec Electronic GmbH Cinergy 400", 3);
	ASSERT_EQ(r.size(), 2u);
	EXPECT_EQ(r[0].card, 2);
	EXPECT_GT(r[0].score, r[1].score);
}

} // namespace
