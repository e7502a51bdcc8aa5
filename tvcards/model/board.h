// SPDX-License-Identifier: GPL-2.0-or-later
// The board a TV card's driver chose for it, as the kernel's log tells:
// how it chose, whether it knows the board at all, the firmware it could
// not load, and the module's parameters and /etc/modprobe.d options.
#ifndef TVCARDS_BOARD_H
#define TVCARDS_BOARD_H

#include <map>
#include <string>
#include <vector>

#include "model/kmsg.h"
#include "model/status/link.h"

namespace tvcards
{

// A message of a driver that the log is read for, as the module holds its
// printk format (the level digit first; "" for a device's message, whose
// level the caller gives), with what the format's conversions may print.
enum class LogRole {
	probe, // names the instance and the card's PCI address
	unknown, // the driver does not know the board
	list, // one card=N -> NAME of the driver's list
	board, // the board chosen, and how
	firmware, // a firmware file not loaded, for a device
};

struct LogPattern {
	LogRole role;
	const char *module; // whose format: bttv, cx88xx, cx8800, cx8802,
			    // saa7134, vmlinux for the kernel's own
	const char *format;
	const char *regex; // a line of the log it prints
	std::vector<const char *> sample; // one value for each conversion
	const char *prefix; // what dev_printk puts before it, in a sample
};

const std::vector<LogPattern> &log_patterns();
// Whether LINE is one that log_patterns()[i] reads.
bool pattern_matches(size_t i, const std::string &line);

struct BoardChoice {
	int card = -1;
	std::string name;
	std::string ids; // the subsystems the driver names for it
	// How close to the card's names: 100 for each of its words that is
	// like one of theirs, and the word's length; a word counts once.
	int score = 0;
};

// One probe of a card by its driver, the last in the log.
struct LoggedBoard {
	bool probed = false;
	std::string instance; // saa7134[0], bttv 0
	unsigned long long seq = 0;
	bool chosen = false; // a board line
	int card = -1;
	std::string name;
	std::string how; // "autodetected", "insmod option"
	std::string unknown; // what the driver said of a board it does not know
	std::vector<BoardChoice> list; // the card=N -> NAME list it printed
};

struct FirmwareFailure {
	std::string device; // as the log names it: 0000:00:05.0, 1-0061
	std::string file;
	int error = 0;
	unsigned long long seq = 0;
};

// What the log says about each card, by the card's slot (0000:01:00): a
// card's functions (cx88's .0 video, .1 sound, .2 MPEG) are one card.
struct BoardLog {
	std::map<std::string, LoggedBoard> boards;
	std::vector<FirmwareFailure> firmware;
};

// The slot of a PCI address: 0000:01:00 for 0000:01:00.2.
std::string pci_slot(const std::string &address);

// The index of a driver's instance: 0 for saa7134[0], bttv0 and cx88[0],
// the place of its card in the module's per-card parameters.
size_t instance_index(const std::string &instance);

// The boards that FAMILY's driver logged, and every firmware failure.
BoardLog parse_board_log(const std::vector<KmsgRecord> &records, int family);

// The loaded modules and what holds each, from the kernel's modules.dep
// (every module a module needs) and /sys/module/*/holders; names as
// /sys/module spells them (saa7134_alsa).
struct ModuleGraph {
	std::vector<std::string> loaded;
	std::map<std::string, std::vector<std::string>> holders;
};

ModuleGraph read_module_graph(const std::string &prefix,
			      const std::string &release);

// The loaded modules that hold MODULE, those that hold them and so on,
// each before what it holds, then MODULE: the order they can be removed in.
std::vector<std::string> removal_order(const ModuleGraph &g,
				       const std::string &module);

// What status reads once a run for the board links of all cards: the log,
// parsed once for each family, and the modules.
struct BoardSources {
	KmsgRead log;
	std::vector<BoardLog> parsed; // by family
	ModuleGraph modules;
};

BoardSources read_board_sources(const std::string &prefix,
				const std::string &release, bool plain_log);

struct ModprobeOption {
	std::string file;
	int line = 0;
	std::string text; // the line
};

struct BoardLink {
	std::string module; // whose messages: bttv, cx8800, saa7134
	bool bound = false; // the module is bound to the card now
	std::string param_module; // whose card= option: cx88xx for cx8800
	std::string log; // the kernel log read
	std::string log_error;
	bool root_can_tell = false;
	size_t records = 0;
	LoggedBoard logged;
	bool generic = false; // the driver's generic board, card 0
	std::string wanted; // pci.ids' names of the card's subsystem
	std::vector<BoardChoice> ranked; // closest first, at most three
	// Every failure of the card's devices; board_fix leaves a DVB
	// frontend's (dvb-fe-*) to the DVB link.
	std::vector<FirmwareFailure> firmware;
	std::string params; // /sys/module/M/parameters
	std::string card_param, tuner_param; // "" where not readable
	size_t index = 0; // the card's instance: its entry in card=
	std::vector<std::string> card_values; // card= of every instance
	std::vector<ModprobeOption> options;
	// What is removed (holders first) and loaded again for the option to
	// take: modules as /sys/module names them.
	std::vector<std::string> remove;
	std::vector<std::string> load; // the card's own driver first
};

// Where the running system keeps what modprobe reads, the first wins.
extern const char *const modprobe_dirs[];
// The file a fix adds an option to.
extern const char *const modprobe_file;

// The "options MODULE ..." lines for MODULE (- and _ alike) under PREFIX.
std::vector<ModprobeOption> modprobe_options(const std::string &prefix,
					     const std::string &module);

// Closest first those of LIST (but the generic board) that share words
// with WANTED, at most COUNT.
std::vector<BoardChoice> rank_boards(const std::vector<BoardChoice> &list,
				     const std::string &wanted, size_t count);

struct PciFunction;
// The board link of the card at ADDRESS, from the log, sysfs and
// modprobe.d; what the log says of a card its driver is not BOUND to now
// is of an earlier probe.
BoardLink read_board(const std::string &prefix, const BoardSources &src,
		     const PciFunction &fn, const std::string &address,
		     int family, bool bound);

// The board link's verdict: its commands (each one shell command, to run
// in turn) and, apart from them, what is for the user to choose or do.
struct BoardFix {
	bool known = false;
	bool broken = false;
	std::vector<std::string> commands;
	// The first CONF of them write modprobe.d's file; the others are for
	// the running kernel.
	size_t conf = 0;
	std::string advice;
};

// Where a board's fix acts: modprobe.d's file as a shell word, and the
// words that lead to what the running kernel is to do, in an advice.
struct BoardFixPlace {
	std::string conf = modprobe_file;
	std::string then_run = ", then run: ";
	std::string kernel_side; // before "put it at /lib/firmware/..."
};

BoardFix board_fix(const BoardLink &b,
		   const BoardFixPlace &at = BoardFixPlace());
// The board link's state by its fix.
LinkState board_state(const BoardFix &f);
// Its state and fix, on the running system.
void judge_board(const BoardLink &b, Link &l);

std::string board_text(const BoardLink &b);

} // namespace tvcards

#endif
