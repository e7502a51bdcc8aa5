// SPDX-License-Identifier: GPL-2.0-or-later
#include "board_cases.h"

#include <cstdio>
#include <cstring>

#include "detect_module.h"
#include "fake_etc.h"
#include "model/board.h"
#include "model/hwconf.h"
#include "model/kmsg.h"
#include "model/status/link.h"
#include "temp_dir.h"

using namespace tvcards;

namespace tvcards_test
{

namespace
{

// Builds made-up systems with a TV card and compares what status makes of the card's board with
// what each case expects. The small builders give log lines as values only, and board_cases puts
// them into a table. check_board_case sends a case through case_log, which turns the values into
// /dev/kmsg text with render and kmsg_record, then through case_board, which lays out sysfs and
// modules.dep under a temporary root and reads the link back. The three numbers here index
// tv_families, so they must keep its order.
const int bttv = 0, cx88 = 1, saa7134 = 2;

const std::vector<Loaded> saa_alsa = { { "saa7134", { "videodev" } },
				       { "saa7134_alsa", { "saa7134" } },
				       { "videodev", {} } };
// cx88_dvb needs cx8802 as well as cx88xx, so a right removal order takes cx88_dvb out before
// cx8802 and leaves cx88xx for last.
const std::vector<Loaded> cx88_all = {
	{ "cx88xx", { "videodev" } },		{ "cx8800", { "cx88xx" } },
	{ "cx88_alsa", { "cx88xx" } },		{ "cx8802", { "cx88xx" } },
	{ "cx88_dvb", { "cx8802", "cx88xx" } }, { "videodev", {} }
};
// A chain rather than a fan: dvb_bt8xx holds bt878, which holds bttv, hence "rmmod dvb_bt8xx bt878
// bttv" in the expected advice.
const std::vector<Loaded> bttv_dvb = { { "bttv", { "videodev" } },
				       { "bt878", { "bttv" } },
				       { "dvb_bt8xx", { "bt878", "bttv" } },
				       { "videodev", {} } };

// The values stand in the order of the pattern's conversions, and render refuses the line if their
// number differs. This line gives the PCI address and saa_board's does not, so the two must be
// given the same nr.
LogLine saa_probe(int nr, const char *address)
{
	return { "saa7134",
		 "probe",
		 { "saa7134[" + std::to_string(nr) + "]", address, "1", "11",
		   "0", "febc0000" } };
}

// SUB must be four digits, a colon and four digits, because the halves are taken at fixed offsets:
// "1043:4843" becomes "1043" and "4843".
LogLine saa_board(int nr, const char *sub, const char *name, int card,
		  const char *how)
{
	return { "saa7134",
		 "board",
		 { "saa7134[" + std::to_string(nr) + "]", std::string(sub, 4),
		   std::string(sub + 5, 4), name, std::to_string(card), how } };
}

// The line carries no card instance, so only its place in the log, between a card's unknown text
// and its board line, tells whose list it is.
LogLine saa_list(int card, const char *name)
{
	return { "saa7134", "list", { std::to_string(card), name } };
}

// saa7134's unknown board: its text and list, then its choice.
std::vector<LogLine> saa_unknown(int nr, const char *address)
{
	// The list has four entries, and the case without a candidate expects that count in its advice
	// ("none of the 4 boards"). A board added here changes that text and may change the ranking
	// other cases expect.
	return { saa_probe(nr, address),
		 { "saa7134", "unknown", {} },
		 saa_list(0, "UNKNOWN/GENERIC"),
		 saa_list(25, "ASUS TV-FM 7133"),
		 saa_list(53, "ASUS TV-FM 7135"),
		 saa_list(78, "ASUSTeK P7131 Dual"),
		 saa_board(nr, "1043:48ff", "UNKNOWN/GENERIC", 0,
			   "autodetected") };
}

// Takes neither an address nor a card number, so a case has to put the cx88_probe line of the card
// it means after this one.
LogLine cx88_board(const char *sub, const char *name, int card, const char *how)
{
	return { "cx88xx",
		 "board",
		 { std::string(sub, 4), std::string(sub + 5, 4), name,
		   std::to_string(card), how, "1" } };
}

// The module is a parameter because cx8800 and cx8802 each log their own probe, and case_log looks
// patterns up by module.
LogLine cx88_probe(const char *module, const char *address)
{
	return { module, "probe", { address, "5", "16", "32", "fa000000" } };
}

// Ends with the board line and no probe, unlike saa_unknown, which begins with one: the caller
// appends the cx88_probe that says which card this was.
std::vector<LogLine> cx88_unknown()
{
	return { { "cx88xx", "unknown", {} },
		 { "cx88xx", "list", { "0", "UNKNOWN/GENERIC" } },
		 { "cx88xx", "list", { "18", "Hauppauge Nova-T DVB-T" } },
		 { "cx88xx", "list", { "44", "DViCO FusionHDTV 5 Gold" } },
		 cx88_board("18ac:d810", "UNKNOWN/GENERIC", 0,
			    "autodetected") };
}

// The card's number is passed bare, without the brackets saa7134's lines have; the same number is
// the first value of bttv's "unknown" and "board" lines.
LogLine bttv_probe(int nr, const char *address)
{
	return { "bttv",
		 "probe",
		 { std::to_string(nr), "878", "17", address, "10", "32",
		   "febfe000" } };
}

// Joins logs in the order they are printed. The left side is taken by value, so shared pieces such
// as saa_known0 stay unchanged. T is deduced from both sides, which is why the table spells out
// std::vector<LogLine>{ ... } instead of a bare brace list.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T> &b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

const std::string saa_option =
	std::string("printf '%s\\n' 'options saa7134 card=");
// Begins with the quote that closes the one opened before "options".
const char conf[] = "' >>/etc/modprobe.d/tvcards.conf";
// rmmod takes modules out in the order given and refuses one still in use, so the holder comes
// first.
const char saa_rm[] = "rmmod saa7134_alsa saa7134";
// Without -a, modprobe would take the second name as a parameter of the first module.
const char saa_load[] = "modprobe -a saa7134 saa7134_alsa";
const char cx88_rm[] = "rmmod cx8800 cx88_dvb cx8802 cx88_alsa cx88xx";
// cx88xx is not named: modprobe loads it as a dependency of the others, and its card= option from
// modprobe.d applies then too.
const char cx88_load[] = "modprobe -a cx8800 cx88_dvb cx8802 cx88_alsa";

} // namespace

// Names must stay distinct once everything but letters and digits is turned into an underscore,
// since board_test makes its test names that way. board_test also takes entry 0 as its saa7134
// sample and finds "cx88 one card unknown" by name, so neither can be moved or renamed alone.
std::vector<BoardCase> board_cases()
{
	const std::vector<LogLine> saa_known0 = {
		saa_probe(0, "0000:00:05.0"),
		saa_board(0, "1043:4843", "ASUS TV-FM 7133", 25, "autodetected")
	};
	// Differs from saa_known0 only in how the board was chosen, and that changes the fix for a
	// second card: a detected first card stays -1 ("-1,25"), while one set by option keeps its
	// number ("25,25").
	const std::vector<LogLine> saa_option0 = {
		saa_probe(0, "0000:00:05.0"),
		saa_board(0, "1043:4843", "ASUS TV-FM 7133", 25,
			  "insmod option")
	};
	// The board line comes before the probe here, the reverse of saa7134's order.
	const std::vector<LogLine> cx88_known_a = {
		cx88_board("0070:9002", "Hauppauge Nova-T DVB-T", 18,
			   "autodetected"),
		cx88_probe("cx8800", "0000:01:00.0")
	};
	// A std::string, because some cases add it straight to a literal, and two character arrays
	// cannot be added.
	const std::string tail = conf;
	// Two cards whose cores the MPEG function's probe made.
	const std::vector<LogLine> cx88_mpeg_first =
		std::vector<LogLine>{ cx88_board("0070:9002",
						 "Hauppauge Nova-T DVB-T", 18,
						 "autodetected"),
				      cx88_probe("cx8802", "0000:01:00.2") } +
		cx88_unknown() +
		std::vector<LogLine>{ cx88_probe("cx8802", "0000:02:00.2"),
				      cx88_probe("cx8800", "0000:02:00.0"),
				      cx88_probe("cx8800", "0000:01:00.0") };
	// An "ok" case expects no commands and no advice. A "broken" one expects advice, and commands
	// only where a card number could be picked from the logged list.
	return {
		// The fix removes what holds the module first.
		{ "saa7134 unknown, saa7134-alsa holding it",
		  saa7134,
		  saa_unknown(0, "0000:00:05.0"),
		  "0000:00:05.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "-1,-1,-1,-1",
		  "broken",
		  { saa_option + "25" + tail, saa_rm, saa_load },
		  "card 25 \"ASUS TV-FM 7133\" is the closest of saa7134's "
		  "boards to \"ASUSTeK Computer Inc. TV-FM 7133\"; then 53 "
		  "\"ASUS TV-FM 7135\", 78 \"ASUSTeK P7131 Dual\"" },
		// Per card: the second card's entry, the first card's kept.
		{ "saa7134 two cards, the second unknown",
		  saa7134,
		  saa_known0 + saa_unknown(1, "0000:00:06.0"),
		  "0000:00:06.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "-1,-1,-1,-1",
		  "broken",
		  { saa_option + "-1,25" + tail, saa_rm, saa_load },
		  "card 25" },
		{ "saa7134 two cards, the first's board an option",
		  saa7134,
		  saa_option0 + saa_unknown(1, "0000:00:06.0"),
		  "0000:00:06.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "25,-1,-1,-1",
		  "broken",
		  { saa_option + "25,25" + tail, saa_rm, saa_load },
		  "card 25" },
		{ "saa7134 two cards, the first known",
		  saa7134,
		  saa_known0 + saa_unknown(1, "0000:00:06.0"),
		  "0000:00:05.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "",
		  "ok",
		  {},
		  "" },
		// With no candidate: advice, and no card number to paste.
		{ "saa7134 unknown, none named like the card",
		  saa7134,
		  saa_unknown(0, "0000:00:05.0"),
		  "0000:00:05.0",
		  "Acme Frobnicator",
		  saa_alsa,
		  "",
		  "broken",
		  {},
		  "choose the card's board by its number (none of the 4 boards "
		  "that saa7134 logged is named like \"Acme Frobnicator\") and "
		  "give it as entry 1 of the card option of saa7134 in "
		  "/etc/modprobe.d/tvcards.conf, then run: rmmod saa7134_alsa "
		  "saa7134 && modprobe -a saa7134 saa7134_alsa" },
		// The generic card 0 is no board, even where card= gave it
		// (and the driver, told, said nothing of the card).
		{ "saa7134 a known board forced to card=0",
		  saa7134,
		  { saa_probe(0, "0000:00:05.0"),
		    saa_board(0, "1043:4843", "UNKNOWN/GENERIC", 0,
			      "insmod option") },
		  "0000:00:05.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "0",
		  "broken",
		  {},
		  "choose the card's board by its number (saa7134 logged no "
		  "list of them) and give it as entry 1 of the card option of "
		  "saa7134 in /etc/modprobe.d/tvcards.conf, then run: rmmod "
		  "saa7134_alsa saa7134 && modprobe -a saa7134 saa7134_alsa" },
		// A board given by card= is the board.
		{ "saa7134 board given by card=",
		  saa7134,
		  saa_option0,
		  "0000:00:05.0",
		  "ASUSTeK Computer Inc. TV-FM 7133",
		  saa_alsa,
		  "25",
		  "ok",
		  {},
		  "" },
		// Each word counts once: a name that repeats "asus" is not the
		// closer for it.
		{ "saa7134 ranked by distinct words",
		  saa7134,
		  std::vector<LogLine>{ saa_probe(0, "0000:00:05.0"),
					{ "saa7134", "unknown2", {} },
					saa_list(0, "UNKNOWN/GENERIC"),
					saa_list(90, "ASUS ASUS ASUS Asus"),
					saa_list(91, "ASUS TV-FM 7135"),
					saa_board(0, "1043:48ff",
						  "UNKNOWN/GENERIC", 0,
						  "autodetected") },
		  "0000:00:05.0",
		  "ASUSTeK Computer Inc. TV-FM 7135",
		  saa_alsa,
		  "",
		  "broken",
		  { saa_option + "91" + tail, saa_rm, saa_load },
		  "card 91 \"ASUS TV-FM 7135\" is the closest" },
		// Only the kernel's records: a line written from userspace is
		// no driver's.
		{ "saa7134 a board line written from userspace",
		  saa7134,
		  saa_known0 +
			  std::vector<LogLine>{
				  { "saa7134",
				    "board",
				    { "saa7134[0]", "1043", "4843",
				      "UNKNOWN/GENERIC", "0", "autodetected" },
				    "",
				    1 } },
		  "0000:00:05.0",
		  "ASUSTeK TV-FM 7133",
		  saa_alsa,
		  "",
		  "ok",
		  {},
		  "" },
		// A name's backslash and quote stay quoted in the advice.
		{ "saa7134 a board name with a backslash and a quote",
		  saa7134,
		  std::vector<LogLine>{ saa_probe(0, "0000:00:05.0"),
					{ "saa7134", "unknown", {} },
					saa_list(7, "ASUS \\x1b 'TV'"),
					saa_board(0, "1043:48ff",
						  "UNKNOWN/GENERIC", 0,
						  "autodetected") },
		  "0000:00:05.0",
		  "ASUSTeK",
		  saa_alsa,
		  "",
		  "broken",
		  { saa_option + "7" + tail, saa_rm, saa_load },
		  "card 7 \"ASUS \\\\x1b 'TV'\" is the closest" },
		// cx88: cx8800, cx8802 and cx88-alsa hold cx88xx; the card's
		// own driver, cx8800, is loaded again first.
		{ "cx88 unknown, its functions' modules holding cx88xx",
		  cx88,
		  cx88_known_a + cx88_unknown() +
			  std::vector<LogLine>{
				  cx88_probe("cx8800", "0000:02:00.0") },
		  "0000:02:00.0",
		  "DViCO FusionHDTV 3 Gold-Q",
		  cx88_all,
		  "-1,-1,-1,-1",
		  "broken",
		  { "printf '%s\\n' 'options cx88xx card=-1,44" + tail, cx88_rm,
		    cx88_load },
		  "card 44 \"DViCO FusionHDTV 5 Gold\"" },
		{ "cx88 one card unknown",
		  cx88,
		  cx88_unknown() + std::vector<LogLine>{ cx88_probe(
					   "cx8800", "0000:02:00.0") },
		  "0000:02:00.0",
		  "DViCO FusionHDTV",
		  cx88_all,
		  "-1,-1,-1,-1",
		  "broken",
		  { "printf '%s\\n' 'options cx88xx card=44" + tail, cx88_rm,
		    cx88_load },
		  "card 44" },
		// cx88xx's board line names no card: it is the card whose
		// function probes next, .2 as well as .0, for two cards.
		{ "cx88 two cards, cores made by the MPEG function",
		  cx88,
		  cx88_mpeg_first,
		  "0000:01:00.0",
		  "Hauppauge Nova-T",
		  cx88_all,
		  "",
		  "ok",
		  {},
		  "" },
		{ "cx88 two cards, the second's core by the MPEG function",
		  cx88,
		  cx88_mpeg_first,
		  "0000:02:00.0",
		  "DViCO FusionHDTV",
		  cx88_all,
		  "-1,-1",
		  "broken",
		  { "printf '%s\\n' 'options cx88xx card=-1,44" + tail, cx88_rm,
		    cx88_load },
		  "card 44" },
		// The MPEG encoder's firmware, logged by "cx88-mpeg driver
		// manager" for .2: the card's, for one card and not for the
		// other.
		{ "cx88 MPEG firmware failure on .2",
		  cx88,
		  cx88_known_a +
			  std::vector<LogLine>{
				  { "vmlinux",
				    "firmware",
				    { "v4l-cx2341x-enc.fw", "-2" },
				    "cx88-mpeg driver manager 0000:01:00.2: " },
				  { "vmlinux",
				    "firmware2",
				    { "v4l-cx2341x-enc.fw", "-2" },
				    "cx88-mpeg driver manager "
				    "0000:01:00.2: " } },
		  "0000:01:00.0",
		  "Hauppauge Nova-T",
		  cx88_all,
		  "",
		  "broken",
		  {},
		  "the firmware file \"v4l-cx2341x-enc.fw\" for "
		  "\"0000:01:00.2\" is missing: put it at "
		  "\"/lib/firmware/v4l-cx2341x-enc.fw\", then run: rmmod "
		  "cx8800 "
		  "cx88_dvb cx8802 cx88_alsa cx88xx && modprobe -a cx8800 "
		  "cx88_dvb cx8802 cx88_alsa" },
		// A DVB frontend's firmware is the DVB link's, not the board's.
		{ "cx88 DVB frontend firmware failure",
		  cx88,
		  cx88_known_a +
			  std::vector<LogLine>{ { "vmlinux",
						  "firmware",
						  { "dvb-fe-cx24116.fw", "-2" },
						  "cx24116 0000:01:00.2: " } },
		  "0000:01:00.0",
		  "Hauppauge Nova-T",
		  cx88_all,
		  "",
		  "ok",
		  {},
		  "" },
		{ "cx88 MPEG firmware failure of the other card",
		  cx88,
		  cx88_known_a + cx88_unknown() +
			  std::vector<LogLine>{
				  cx88_probe("cx8800", "0000:02:00.0"),
				  { "vmlinux",
				    "firmware",
				    { "v4l-cx2341x-enc.fw", "-2" },
				    "cx88-mpeg driver manager "
				    "0000:02:00.2: " } },
		  "0000:01:00.0",
		  "Hauppauge Nova-T",
		  cx88_all,
		  "",
		  "ok",
		  {},
		  "" },
		// bttv says UNKNOWN of a subsystem even when card= gave the
		// board: the card is not broken.
		{ "bttv UNKNOWN, the board given by card=",
		  bttv,
		  { bttv_probe(0, "0000:00:06.0"),
		    { "bttv", "unknown", { "0", "0070", "13eb" } },
		    { "bttv",
		      "board",
		      { "0", "Hauppauge (bt878)", "10", "insmod option" } } },
		  "0000:00:06.0",
		  "Hauppauge WinTV",
		  bttv_dvb,
		  "10,-1",
		  "ok",
		  {},
		  "" },
		{ "bttv UNKNOWN autodetected, the second card",
		  bttv,
		  { bttv_probe(0, "0000:00:06.0"),
		    { "bttv",
		      "board",
		      { "0", "Hauppauge (bt878)", "10", "autodetected" } },
		    bttv_probe(1, "0000:00:07.0"),
		    { "bttv", "unknown", { "1", "0070", "13eb" } },
		    { "bttv",
		      "board",
		      { "1", " *** UNKNOWN/GENERIC *** ", "0",
			"autodetected" } } },
		  "0000:00:07.0",
		  "Hauppauge WinTV",
		  bttv_dvb,
		  "-1,-1",
		  "broken",
		  {},
		  "choose the card's board by its number (bttv logged no list "
		  "of them) and give it as entry 2 of the card option of bttv "
		  "in /etc/modprobe.d/tvcards.conf, then run: rmmod dvb_bt8xx "
		  "bt878 bttv && modprobe -a bttv dvb_bt8xx bt878" },
		{ "bttv two cards, the first known",
		  bttv,
		  { bttv_probe(0, "0000:00:06.0"),
		    { "bttv",
		      "board",
		      { "0", "Hauppauge (bt878)", "10", "autodetected" } },
		    bttv_probe(1, "0000:00:07.0"),
		    { "bttv", "unknown", { "1", "0070", "13eb" } } },
		  "0000:00:06.0",
		  "Hauppauge WinTV",
		  bttv_dvb,
		  "",
		  "ok",
		  {},
		  "" },
	};
}

// Arguments are already text, so no number is converted; only widths, flags and precisions are
// applied. OUT is appended to, and on false it may hold the part rendered so far.
bool render(const std::string &format, const std::vector<std::string> &args,
	    std::string &out)
{
	size_t next = 0;

	for (size_t i = 0; i < format.size(); i++) {
		if (format[i] != '%') {
			out += format[i];
			continue;
		}
		if (format[i + 1] == '%') {
			out += '%';
			i++;
			continue;
		}
		bool left = false, zero = false;
		size_t j = i + 1;
		// Flags are read before the width, so in "%04x" the 0 means zero padding and the width is
		// 4. The flags +, space and # are accepted without effect.
		for (; strchr("-0+ #", format[j]); j++) {
			left = left || format[j] == '-';
			zero = zero || format[j] == '0';
		}
		// npos stands for no precision: no text is longer, so nothing is cut.
		size_t width = 0, prec = std::string::npos;
		for (; isdigit((unsigned char)format[j]); j++)
			width = width * 10 + (size_t)(format[j] - '0');
		// With "%-40.40s" both become 40: a longer name is cut to 40 characters and a shorter one
		// is filled up with spaces on the right.
		if (format[j] == '.') {
			prec = 0;
			for (j++; isdigit((unsigned char)format[j]); j++)
				prec = prec * 10 + (size_t)(format[j] - '0');
		}
		// Length modifiers say how wide a C argument is, which means nothing for text.
		while (strchr("hlzjt", format[j]))
			j++;
		if (!strchr("sdiuxXpc", format[j]) || next >= args.size())
			return false;
		std::string v = args[next++];
		// Only %s is cut: for a number, precision is a least count of digits, not a limit.
		if (format[j] == 's' && v.size() > prec)
			v.resize(prec);
		// Left alignment wins over zero padding, as in printf. "%04x" with "a" gives "000a", and
		// "%-4s" with "a" gives "a" and three spaces.
		if (v.size() < width && left)
			v.append(width - v.size(), ' ');
		else if (v.size() < width)
			v.insert(0, width - v.size(), zero ? '0' : ' ');
		out += v;
		// Leaves i on the conversion letter; the loop's own step then passes it.
		i = j;
	}
	// Values left over are a mismatch just as missing ones are.
	return next == args.size();
}

// The header is priority, sequence number, a time of 0 and the flag "-". For priority 4, seq 1 and
// "hi\n" the record is "4,1,0,-;hi" and a newline.
std::string kmsg_record(int priority, size_t seq, const std::string &text)
{
	static const char hex[] = "0123456789abcdef";
	std::string r =
		std::to_string(priority) + "," + std::to_string(seq) + ",0,-;";
	std::string t = text;

	// A driver's format may end in a newline; the record adds its own, and this one would
	// otherwise be escaped into the message.
	if (!t.empty() && t.back() == '\n')
		t.pop_back();
	for (char ch : t) {
		unsigned char c = (unsigned char)ch;
		// Escaping the backslash too lets a name that holds the four characters \x1b come back as
		// those characters and not as an escape byte. The unsigned copy keeps bytes from 0x80 up
		// from giving a negative index into hex.
		if (c < 0x20 || c >= 0x7f || c == '\\')
			r += std::string("\\x") + hex[c >> 4] + hex[c & 15];
		else
			r += ch;
	}
	return r + "\n";
}

// The keys are indexes into log_patterns(), which is how case_log looks formats up; a map of
// formats from elsewhere must use the same keys.
std::map<size_t, std::string> builtin_formats()
{
	std::map<size_t, std::string> m;
	const std::vector<LogPattern> &p = log_patterns();

	for (size_t i = 0; i < p.size(); i++)
		m[i] = p[i].format;
	return m;
}

// Turns each line into one record, with sequence numbers from 1, and stops at the first that
// fails. An empty result is how callers see the failure, and WHY then names the module and role.
std::string case_log(const BoardCase &c,
		     const std::map<size_t, std::string> &formats,
		     std::string &why)
{
	const std::vector<LogPattern> &p = log_patterns();
	std::string log;
	size_t seq = 1;

	for (const LogLine &l : c.log) {
		const std::string role = l.role;
		// A trailing digit picks among patterns of one module and role: "firmware2" is the second
		// "firmware", and "probe" without a digit is the first.
		const int nth = isdigit((unsigned char)role.back())
					? role.back() - '0'
					: 1;
		const std::string base =
			nth > 1 ? role.substr(0, role.size() - 1) : role;
		// Indexed by the numeric value of a pattern's role, so the names must stay in the order of
		// that enumeration.
		const char *const roles[] = { "probe", "unknown", "list",
					      "board", "firmware" };
		// The count goes up only after module and role have both matched, so ++seen has to stay
		// last in the condition. With no match, at stays p.size(), which is no pattern's index,
		// and the lookup below fails.
		int seen = 0;
		size_t at = p.size();
		for (size_t i = 0; i < p.size() && at == p.size(); i++)
			if (strcmp(p[i].module, l.module) == 0 &&
			    base == roles[(int)p[i].role] && ++seen == nth)
				at = i;
		auto f = formats.find(at);
		if (f == formats.end()) {
			why = std::string("no format for ") + l.module + " " +
			      l.role;
			return "";
		}
		// Formats of driver modules begin with their log level as one digit, which is cut off
		// before rendering and used as the level. Those of vmlinux have no such digit and get
		// level 4.
		const bool own = strcmp(l.module, "vmlinux") != 0;
		std::string text;
		if (!render(own ? f->second.substr(1) : f->second, l.values,
			    text)) {
			why = std::string("values do not fit ") + l.module +
			      " " + l.role;
			return "";
		}
		const int level = own ? f->second[0] - '0' : 4;
		// The priority packs facility and level as syslog does: facility 1 with level 4 is 12, a
		// record from userspace. The prefix is joined after rendering, so it takes up no values.
		log += kmsg_record(l.facility * 8 + level, seq++,
				   l.prefix + text);
	}
	return log;
}

// Everything is written under ROOT before the module graph and the board are read. A test may add
// its own sysfs files to the same root before calling, as board_test does for I2C adapters and the
// tuner parameter.
tvcards::BoardLink case_board(const BoardCase &c, const std::string &log,
			      const std::string &root)
{
	std::string dep;
	// For saa7134_alsa this adds "kernel/saa7134_alsa.ko: kernel/saa7134.ko"; a module that needs
	// nothing gets a line ending at the colon.
	for (const Loaded &m : c.modules) {
		write_file(root + "/sys/module/" + m.module + "/refcnt", "1\n");
		dep += std::string("kernel/") + m.module + ".ko:";
		for (const char *n : m.needs)
			dep += std::string(" kernel/") + n + ".ko";
		dep += "\n";
	}
	// "r" serves as the kernel release, and read_module_graph must be given the same one to find
	// this file.
	write_file(root + "/lib/modules/r/modules.dep", dep);
	// The cx88 family's card= belongs to the shared core cx88xx, not to the driver named in
	// tv_families; the expected "options cx88xx" commands follow from that.
	const std::string param =
		c.family == cx88 ? "cx88xx" : tv_families[c.family].driver;
	// For "" no parameter file is made at all, which differs from one holding an empty value.
	if (*c.card_param)
		write_file(root + "/sys/module/" + param + "/parameters/card",
			   std::string(c.card_param) + "\n");
	BoardSources src;
	// The records come from the LOG argument; the path is filled in without being opened here.
	src.log.path = "/dev/kmsg";
	src.log.records = parse_kmsg(log);
	// The same records are parsed once for each family, in index order, so that entry i is family
	// i's reading.
	for (int i = 0; i < INFILE_NUM; i++)
		src.parsed.push_back(parse_board_log(src.log.records, i));
	src.modules = read_module_graph(root, "r");
	BoardLink b =
		read_board(root, src, PciFunction{}, c.address, c.family, true);
	// No pci.ids here: the names are the case's.
	b.wanted = c.wanted;
	// Ranked again because the wanted name has just been replaced. Three are kept: the closest,
	// and the two the advice lists after "then".
	b.ranked = rank_boards(b.logged.list, b.wanted, 3);
	return b;
}

// Gathers every difference into one text instead of stopping at the first, so a failing case shows
// its state, commands and advice together.
std::string check_board_case(const BoardCase &c,
			     const std::map<size_t, std::string> &formats)
{
	std::string why;
	const std::string log = case_log(c, formats, why);
	if (log.empty())
		return why;
	TempDir tmp;
	const BoardLink b = case_board(c, log, tmp.path());
	Link l;
	judge_board(b, l);
	const BoardFix f = board_fix(b);
	std::string bad;
	if (std::string(link_state_name(l.state)) != c.state)
		bad += std::string("state ") + link_state_name(l.state) +
		       ", not " + c.state + "; ";
	// Compared whole and in order: the option must be written and the modules removed before
	// modprobe loads them again.
	if (l.commands != c.commands) {
		bad += "commands:";
		for (const std::string &s : l.commands)
			bad += " [" + s + "]";
		bad += "; ";
	}
	// Only the beginning has to match, so a case may give just "card 25". An empty expectation
	// would match any text that way, hence the second test, which demands that both be empty or
	// neither.
	if (f.advice.compare(0, strlen(c.advice), c.advice) != 0 ||
	    f.advice.empty() != (*c.advice == 0))
		bad += "advice: " + f.advice + "; ";
	// A command is meant to be pasted as one plain command, so comments, separators and words of
	// prose belong in the advice.
	for (const std::string &s : l.commands)
		for (const char *w : { "#", " then ", ";", "install " })
			if (s.find(w) != std::string::npos)
				bad += "a command holds \"" + std::string(w) +
				       "\"; ";
	// The fix text is looked at separately because the comparison of commands does not cover it.
	if (b.ranked.empty() && l.fix.find("card=") != std::string::npos)
		bad += "a card= without a candidate: " + l.fix + "; ";
	return bad;
}

} // namespace tvcards_test
