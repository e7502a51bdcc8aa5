// SPDX-License-Identifier: GPL-2.0-or-later
// The board link's case table: for each family, the kernel log a case's
// drivers print, made from the drivers' own printk formats (those of
// model/board's patterns, or the very strings of a kernel's modules), the
// modules loaded, and what status must make of the card's board link.
#ifndef TVCARDS_TEST_BOARD_CASES_H
#define TVCARDS_TEST_BOARD_CASES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tvcards_test
{

// One line of a driver, as the format of its pattern prints VALUES.
struct LogLine {
	const char *module; // bttv, cx88xx, cx8800, cx8802, saa7134, vmlinux
	const char *role; // probe, unknown, list, board, firmware; a second
			  // pattern of the same role: unknown2, firmware2
	std::vector<std::string> values;
	std::string prefix; // what dev_printk puts before it
	int facility; // 1: written to /dev/kmsg from userspace

	LogLine(const char *m, const char *r, std::vector<std::string> v,
		std::string p = "", int f = 0)
	    : module(m), role(r), values(std::move(v)), prefix(std::move(p)),
	      facility(f)
	{
	}
};

struct Loaded {
	const char *module;
	std::vector<const char *> needs;
};

struct BoardCase {
	const char *name;
	int family;
	std::vector<LogLine> log;
	const char *address;
	const char *wanted; // pci.ids' names of the card's subsystem
	std::vector<Loaded> modules;
	const char *card_param; // the driver's card= now; "" for none
	const char *state;
	std::vector<std::string> commands;
	const char *advice; // how it begins; "" for none
};

std::vector<BoardCase> board_cases();

// printf's output of FORMAT for ARGS given as text, widths and precisions
// kept; false where their counts differ.
bool render(const std::string &format, const std::vector<std::string> &args,
	    std::string &out);
// TEXT as a /dev/kmsg record of SEQ: its bytes escaped, as the kernel does.
std::string kmsg_record(int priority, size_t seq, const std::string &text);

// The case's log as /dev/kmsg gives it, from FORMATS (by pattern index);
// "" and WHY where a line has no pattern or does not fit it.
std::string case_log(const BoardCase &c,
		     const std::map<size_t, std::string> &formats,
		     std::string &why);

} // namespace tvcards_test

namespace tvcards
{
struct BoardLink;
}

namespace tvcards_test
{

// The board link of the case's card, its log LOG, its modules and card=
// under ROOT.
tvcards::BoardLink case_board(const BoardCase &c, const std::string &log,
			      const std::string &root);

// What is wrong with status' board link on the case's system; "" for
// nothing.
std::string check_board_case(const BoardCase &c,
			     const std::map<size_t, std::string> &formats);

// The formats of model/board's patterns, by index.
std::map<size_t, std::string> builtin_formats();

} // namespace tvcards_test

#endif
