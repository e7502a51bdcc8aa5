// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/board.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <regex>
#include <sys/stat.h>

#include "detect_module.h"
#include "model/hwconf.h"
#include "model/listing.h"
#include "model/pcinames.h"
#include "model/status/link.h"
#include "shared/file_io.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Applied to what follows the matched part of a board line, so it sees "ASUSTeK TV-FM 7133
// [card=17,autodetected]" and yields the name, "17" and "autodetected". The first group is greedy,
// which makes the last " [card=" in the text the one that counts.
const char board_re[] = R"((.*) \[card=(\d+),(autodetected|insmod option)\])";

// The formats as the bookworm (6.1) and trixie (6.12) modules hold them;
// the kernel-messages stage checks each against those modules.
const std::vector<LogPattern> board_log_patterns = {
	{ LogRole::probe,
	  "saa7134",
	  "6saa7134: %s: found at %s, rev: %d, irq: %d, latency: %d, mmio: "
	  "0x%llx\n",
	  R"(^saa7134: (\S+): found at (\S+), rev: )",
	  { "saa7134[0]", "0000:00:05.0", "1", "11", "0", "febf0000" },
	  "" },
	{ LogRole::unknown,
	  "saa7134",
	  "4saa7134: saa7134: Board is currently unknown. You might try to "
	  "use the card=<nr>\nsaa7134: insmod option to specify which board "
	  "do you have, but this is\nsaa7134: somewhat risky, as might damage "
	  "your card. It is better to ask\nsaa7134: for support at "
	  "linux-media@vger.kernel.org.\nsaa7134: The supported cards are:\n",
	  R"(^saa7134: saa7134: (Board is currently unknown)\.)",
	  {},
	  "" },
	{ LogRole::unknown,
	  "saa7134",
	  "4saa7134: saa7134: <rant>\nsaa7134:  Congratulations!  Your TV "
	  "card vendor saved a few\nsaa7134:  cents for a eeprom, thus your "
	  "pci board has no\nsaa7134:  subsystem ID and I can't identify it "
	  "automatically\nsaa7134: </rant>\nsaa7134: I feel better now.  Ok, "
	  "here are the good news:\nsaa7134: You can use the card=<nr> "
	  "insmod option to specify\nsaa7134: which board do you have.  The "
	  "list:\n",
	  R"(^saa7134:  subsystem ID and (I can't identify it automatically)$)",
	  {},
	  "" },
	{ LogRole::list,
	  "saa7134",
	  "4saa7134: saa7134:   card=%d -> %-40.40s",
	  R"(^saa7134: saa7134:   card=(\d+) -> (.*)$)",
	  { "17", "ASUSTeK TV-FM 7133" },
	  "" },
	{ LogRole::board,
	  "saa7134",
	  "6saa7134: %s: subsystem: %04x:%04x, board: %s [card=%d,%s]\n",
	  R"(^saa7134: (\S+): subsystem: [0-9a-f]{4}:[0-9a-f]{4}, board: )",
	  { "saa7134[0]", "1043", "4843", "ASUSTeK TV-FM 7133", "17",
	    "autodetected" },
	  "" },
	{ LogRole::probe,
	  "bttv",
	  "6bttv: %d: Bt%d (rev %d) at %s, irq: %d, latency: %d, mmio: "
	  "0x%llx\n",
	  R"(^bttv: (\d+): Bt\d+ \(rev \d+\) at (\S+), irq: )",
	  { "0", "878", "17", "0000:00:06.0", "10", "32", "febfe000" },
	  "" },
	{ LogRole::unknown,
	  "bttv",
	  "6bttv: %d: subsystem: %04x:%04x (UNKNOWN)\n",
	  R"(^bttv: (\d+): subsystem: [0-9a-f]{4}:[0-9a-f]{4} \((UNKNOWN)\)$)",
	  { "0", "0070", "13eb" },
	  "" },
	{ LogRole::board,
	  "bttv",
	  "6bttv: %d: using: %s [card=%d,%s]\n",
	  R"(^bttv: (\d+): using: )",
	  { "0", "Hauppauge (bt878)", "10", "insmod option" },
	  "" },
	{ LogRole::unknown,
	  "cx88xx",
	  "3cx88xx: Your board isn't known (yet) to the driver.  You can\n",
	  R"(^cx88xx: (Your board isn't known \(yet\) to the driver)\.)",
	  {},
	  "" },
	{ LogRole::unknown,
	  "cx88xx",
	  "3cx88xx: Your board has no valid PCI Subsystem ID and thus can't\n",
	  R"(^cx88xx: (Your board has no valid PCI Subsystem ID))",
	  {},
	  "" },
	{ LogRole::list,
	  "cx88xx",
	  "3cx88xx:     card=%d -> %s\n",
	  R"(^cx88xx:     card=(\d+) -> (.*)$)",
	  { "18", "Hauppauge Nova-T DVB-T" },
	  "" },
	{ LogRole::board,
	  "cx88xx",
	  "6cx88xx: subsystem: %04x:%04x, board: %s [card=%d,%s], "
	  "frontend(s): %d\n",
	  R"(^cx88xx: ()subsystem: [0-9a-f]{4}:[0-9a-f]{4}, board: )",
	  { "0070", "9002", "Hauppauge Nova-T DVB-T", "18", "autodetected",
	    "1" },
	  "" },
	{ LogRole::probe,
	  "cx8800",
	  "6cx8800: found at %s, rev: %d, irq: %d, latency: %d, mmio: "
	  "0x%llx\n",
	  R"(^cx8800: ()found at (\S+), rev: )",
	  { "0000:01:00.0", "5", "16", "32", "fa000000" },
	  "" },
	// The card's MPEG function, .2, which makes the core as often as
	// the video function does.
	{ LogRole::probe,
	  "cx8802",
	  "6cx8802: found at %s, rev: %d, irq: %d, latency: %d, mmio: "
	  "0x%llx\n",
	  R"(^cx8802: ()found at (\S+), rev: )",
	  { "0000:01:00.2", "5", "16", "32", "f9000000" },
	  "" },
	// dev_printk puts the driver's name first, which may hold spaces
	// ("cx88-mpeg driver manager"): the device is the last word before
	// the colon.
	{ LogRole::firmware,
	  "vmlinux",
	  "Direct firmware load for %s failed with error %d\n",
	  R"(^.* (\S+): Direct firmware load for (.+) failed with error (-?\d+)$)",
	  { "xc3028-v27.fw", "-2" },
	  "tuner-xc2028 1-0061: " },
	{ LogRole::firmware,
	  "vmlinux",
	  "firmware: failed to load %s (%d)\n",
	  R"(^.* (\S+): firmware: failed to load (.+) \((-?\d+)\)$)",
	  { "v4l-cx2341x-enc.fw", "-2" },
	  "cx88-mpeg driver manager 0000:01:00.2: " },
};

// Compiles the patterns in table order: the expression at index i belongs to
// board_log_patterns[i], and both line() and pattern_matches() rely on that pairing.
std::vector<std::regex> board_log_compiled()
{
	std::vector<std::regex> v;

	v.reserve(board_log_patterns.size());
	for (const LogPattern &p : board_log_patterns)
		v.emplace_back(p.regex, std::regex::ECMAScript);
	return v;
}

// Compiled at the first call and shared from then on, since every line of the log is tried against
// these expressions and compiling them again per line or per family would be costly.
const std::vector<std::regex> &board_log_regexes()
{
	static const std::vector<std::regex> v = board_log_compiled();
	return v;
}

// The modules whose messages tell of FAMILY's boards.
bool speaks_for(const char *module, const std::string &driver)
{
	// The cx8800 family is spoken for by three modules: cx88xx tells of the board, cx8800 and
	// cx8802 of the probes. The other drivers log under their own name alone.
	const std::string m = module;
	return m == driver ||
	       (driver == "cx8800" && (m == "cx88xx" || m == "cx8802"));
}

// Nine digits is the longest number sure to fit an int (999999999); with more, std::stoi could
// throw, so such text gives -1, as empty text does. S must otherwise begin with a number, which
// the \d+ groups of the callers ensure.
int board_number(const std::string &s)
{
	return s.empty() || s.size() > 9 ? -1 : std::stoi(s);
}

// "ASUSTeK TV-FM 7133    1043:4843" as %-40.40s and the ids after it
// print it.
BoardChoice list_entry(const std::smatch &m, bool padded)
{
	// With PADDED the first 40 characters are the name and the rest the identifiers. "ASUSTeK
	// TV-FM 7133" has 18 characters, so 22 blanks follow it and are cut off again below; what
	// comes after column 40 loses its leading blanks and becomes ids. Without PADDED the whole
	// text is the name and ids stays empty.
	BoardChoice c;
	std::string rest = m[2];

	c.card = board_number(m[1]);
	c.name = padded ? rest.substr(0, 40) : rest;
	if (padded && rest.size() > 40)
		c.ids = rest.substr(40);
	while (!c.name.empty() && c.name.back() == ' ')
		c.name.pop_back();
	size_t start = c.ids.find_first_not_of(' ');
	c.ids = start == std::string::npos ? "" : c.ids.substr(start);
	return c;
}

// Rebuilds what one family's driver said of its cards from log lines fed in the order they were
// logged. A probe line ties an instance name to a PCI slot; later lines find their board through
// that name, through the last probe, or, for cx88, through the queue of cores not yet claimed by a
// probe. The order of lines is therefore part of the input. DRIVER must be set before the first
// line, and SEQ before the lines of each record.
struct BoardLogParser {
	std::string driver;
	BoardLog log;
	std::map<std::string, std::string> slot_of; // instance -> slot
	// cx88's core tells of the board before any of the card's functions
	// names the card: the cores in the order they were made, each taken
	// by the next probe of a card whose core is not yet told of.
	std::vector<LoggedBoard> pending;
	// A slot's position here is its core number, given at the slot's first probe and kept when the
	// slot is probed again, so a second function or a reload does not shift the numbers of the
	// other cards.
	std::vector<std::string> cores; // cx88's slots, by core number
	std::string last; // the slot of the last probe
	// The sequence number of the record being parsed. A probe stores it with its board, which
	// later lets read_board() drop firmware failures older than the card's last probe.
	unsigned long long seq = 0;

	// Null until a probe has been seen, as when the start of the log is already overwritten. It
	// looks up with find() because [] would add an empty board under an empty slot.
	LoggedBoard *current()
	{
		auto it = log.boards.find(last);
		return it == log.boards.end() ? nullptr : &it->second;
	}

	// Null for an instance whose probe the log does not hold. Otherwise the [] finds an existing
	// board, since probe() fills slot_of and log.boards together.
	LoggedBoard *of(const std::string &instance)
	{
		auto a = slot_of.find(instance);
		if (a == slot_of.end())
			return nullptr;
		return &log.boards[a->second];
	}

	// cx88's core lines name no card; saa7134's list has no instance
	// name and follows its probe.
	LoggedBoard *unnamed(bool starts_core)
	{
		// For cx88 STARTS_CORE opens a new entry at the end of the queue; without it the line
		// belongs to the newest entry, made here if there is none. The pointer is good only until
		// the queue next changes, so callers use it at once. For the other drivers the result may
		// be null.
		if (driver != "cx8800")
			return current();
		if (starts_core || pending.empty())
			pending.emplace_back();
		return &pending.back();
	}

	// Starts the card's board afresh, so that after a driver reload the last probe replaces what
	// an earlier one said. For cx88 the core's lines came before this one: the oldest pending
	// entry is taken over whole, and failing that the slot's known board is kept. Example: the
	// core's lines queue one board, the probe of 0000:01:00.0 takes it, and the probe of
	// 0000:01:00.2 finds the queue empty and keeps that same board for slot 0000:01:00.
	void probe(const std::string &instance, const std::string &address)
	{
		const std::string slot = pci_slot(address);
		LoggedBoard b;
		auto it = log.boards.find(slot);
		if (driver == "cx8800") {
			// A core that another function of the card made is
			// not told of again.
			if (!pending.empty()) {
				b = pending.front();
				pending.erase(pending.begin());
			} else if (it != log.boards.end()) {
				b = it->second;
			}
			// The index equals cores.size() when the slot is new, which is just the position that
			// push_back then gives it: the first card becomes cx88[0], the next one cx88[1].
			size_t nr =
				std::find(cores.begin(), cores.end(), slot) -
				cores.begin();
			if (nr == cores.size())
				cores.push_back(slot);
			b.instance = "cx88[" + std::to_string(nr) + "]";
		} else {
			b.instance =
				driver == "bttv" ? "bttv" + instance : instance;
		}
		b.probed = true;
		b.seq = seq;
		log.boards[slot] = b;
		slot_of[instance] = slot;
		last = slot;
	}

	// B is null when the line names an instance whose probe is not in the log; the line is then
	// dropped, as there is no slot to file it under. Text without the [card=...] ending leaves the
	// board unchosen.
	void board(LoggedBoard *b, const std::string &rest)
	{
		static const std::regex re(board_re, std::regex::ECMAScript);
		std::smatch m;
		// The name may hold brackets: the last " [card=" ends it.
		if (b == nullptr || !std::regex_search(rest, m, re))
			return;
		b->chosen = true;
		b->name = m[1];
		b->card = board_number(m[2]);
		b->how = m[3];
	}

	void firmware(const std::smatch &m, const KmsgRecord &r)
	{
		FirmwareFailure f;
		f.device = m[1];
		f.file = m[2];
		// At most nine characters, the minus sign included, so that std::stoi cannot overflow; a
		// longer number is kept as error 0.
		f.error = m[3].length() > 9 ? 0 : std::stoi(m[3]);
		f.seq = r.seq;
		// The record's own dictionary names the device for sure.
		if (r.device.size() > 5 && r.device.rfind("+pci:", 0) == 0)
			f.device = r.device.substr(5);
		// The same failure may be logged in both firmware formats, in neighbouring records. With
		// one kept at sequence 812, the same file and device at 813 is taken for its second line
		// and dropped, while at 820 it counts as a new failure.
		for (const FirmwareFailure &g : log.firmware)
			if (g.device == f.device && g.file == f.file &&
			    g.seq + 1 >= f.seq)
				return; // the loader's second line of it
		log.firmware.push_back(f);
	}

	// Files one line of the log under the first pattern that matches it and stops there, so the
	// order of the table decides between patterns that could match the same line. Firmware lines
	// skip the module test because the kernel's loader writes them, not the driver: each family's
	// log thus holds failures of foreign devices too, and read_board() sorts them out with
	// on_card().
	void line(const std::string &text, const KmsgRecord &r)
	{
		const std::vector<std::regex> &res = board_log_regexes();
		std::smatch m;
		for (size_t i = 0; i < board_log_patterns.size(); i++) {
			const LogPattern &p = board_log_patterns[i];
			if (p.role != LogRole::firmware &&
			    !speaks_for(p.module, driver))
				continue;
			// Most of a log is other drivers': a look at the
			// prefix first spares the regular expression.
			const size_t len = strlen(p.module);
			// The colon after the module's name keeps a longer name with the same beginning from
			// passing. The order of the two comparisons matters: compare() throws for a position
			// beyond the end, and the first one has already turned away text shorter than the
			// name.
			if (p.role == LogRole::firmware
				    ? text.find("firmware") == std::string::npos
				    : text.compare(0, len, p.module) != 0 ||
					      text.compare(len, 1, ":") != 0)
				continue;
			if (!std::regex_search(text, m, res[i]))
				continue;
			LoggedBoard *b = nullptr;
			switch (p.role) {
			case LogRole::probe:
				probe(m[1], m[2]);
				break;
			case LogRole::unknown:
				// Patterns with two groups give the instance first and the message second; those
				// with one group give just the message and name no card. m.size() counts the whole
				// match as well, so more than 2 means an instance is there, and the last group is
				// the message in both cases. An unknown-board line is also the first thing a cx88
				// core tells, hence unnamed(true).
				b = m.size() > 2 ? of(m[1]) : unnamed(true);
				if (b)
					b->unknown = m[m.size() - 1];
				break;
			case LogRole::list:
				b = unnamed(false);
				if (b)
					b->list.push_back(list_entry(
						m, driver == "saa7134"));
				break;
			case LogRole::board:
				// The cx88xx pattern has an empty first group, as its line names no card. A core
				// that knows its board logs no unknown line before this one, so a second board
				// line in a row is what shows that another core has begun.
				if (std::string(m[1]).empty()) {
					b = unnamed(false);
					// The board line ends what a core
					// tells: the next one is another's.
					if (b && b->chosen)
						b = unnamed(true);
				} else {
					b = of(m[1]);
				}
				board(b, m.suffix());
				break;
			case LogRole::firmware:
				firmware(m, r);
				break;
			}
			return;
		}
	}
};

// Adds the names ending in ".conf", sorted by alphasort, to NAMES; a file called just ".conf" is
// left out by the length test. False means the directory could not be read, and then scandir has
// left no list to free.
bool readable_dir(const std::string &path, std::vector<std::string> &names)
{
	struct dirent **list;
	int n = scandir(path.c_str(), &list, nullptr, alphasort);

	if (n < 0)
		return false;
	for (int i = 0; i < n; i++) {
		std::string name = list[i]->d_name;
		if (name.size() > 5 &&
		    name.compare(name.size() - 5, 5, ".conf") == 0)
			names.push_back(name);
		// scandir allocates each entry separately from the list, so both have to be freed; the
		// name was copied before this.
		free(list[i]);
	}
	free(list);
	return true;
}

// Module names are compared in this form throughout, because file names and modprobe configuration
// may write "-" where /sys/module has "_".
std::string same_dashes(std::string s)
{
	std::replace(s.begin(), s.end(), '-', '_');
	return s;
}

// Splits a name into lower-case runs of letters and digits and drops words that say nothing of the
// model. "ASUSTeK TV-FM 7133" gives asustek, fm and 7133: the hyphen separates, and "tv" is in the
// list of common words.
std::vector<std::string> name_words(const std::string &s)
{
	static const char *const common[] = { "inc",  "co",	     "ltd",
					      "corp", "corporation", "computer",
					      "the",  "and",	     "tv",
					      "card", "pci",	     "ltda" };
	std::vector<std::string> v;
	std::string w;

	// Runs one step past the end and reads a blank there, so that a word at the very end of S is
	// stored like the others.
	for (size_t i = 0; i <= s.size(); i++) {
		unsigned char c = i < s.size() ? (unsigned char)s[i] : ' ';
		if (isalnum(c)) {
			w += (char)tolower(c);
			continue;
		}
		bool skip = w.empty();
		for (const char *x : common)
			skip = skip || w == x;
		if (!skip)
			v.push_back(w);
		w.clear();
	}
	return v;
}

// "asus" and "asustek" are one maker's names.
bool alike(const std::string &a, const std::string &b)
{
	// Equal words match at any length, but a mere beginning must have at least four characters:
	// "asus" matches "asustek", while "fm" matches nothing but "fm".
	const std::string &s = a.size() < b.size() ? a : b;
	const std::string &l = a.size() < b.size() ? b : a;
	return s == l || (s.size() >= 4 && l.compare(0, s.size(), s) == 0);
}

// An array parameter as sysfs gives it, "53,-1,-1,-1": its entries.
std::vector<std::string> param_values(const std::string &path)
{
	// Empty when the file cannot be read, which callers treat as "not known". The text is cut at
	// the first newline, so the last entry does not carry it. A readable file gives at least one
	// entry, an empty one if nothing is written there.
	std::vector<std::string> v;
	std::string text;

	if (read_whole_file(path, text))
		return v;
	text.resize(std::min(text.size(), text.find('\n')));
	size_t start = 0;
	for (;;) {
		size_t comma = text.find(',', start);
		v.push_back(text.substr(start, comma - start));
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	return v;
}

// Whether the device the log names is one of the card's functions or a
// device on one of its I2C buses (a tuner: "1-0061").
bool on_card(const std::string &prefix, const std::string &address,
	     const std::string &device)
{
	struct stat st;
	size_t dash = device.find('-');

	// The test for a dot before the last character demands a function number: pci_slot() returns a
	// name without a dot unchanged, so comparing slots alone would not prove that DEVICE is a PCI
	// function.
	if (pci_slot(device) == pci_slot(address) && device.size() > 2 &&
	    device[device.size() - 2] == '.')
		return true;
	// Takes only names with digits, and at least one, before the first dash. For "1-0061" the bus
	// is 1, and the card owns it if its directory in sysfs holds i2c-1.
	if (dash == 0 || dash == std::string::npos ||
	    device.find_first_not_of("0123456789") != dash)
		return false;
	return stat((prefix + "/sys/bus/pci/devices/" + address + "/i2c-" +
		     device.substr(0, dash))
			    .c_str(),
		    &st) == 0;
}

// cx88's core names its I2C adapter for itself, "cx88[1]", under the
// function that made it: the card's instance as the driver counts it,
// whatever the log still holds of its probes; "" where sysfs has none.
std::string cx88_instance(const std::string &prefix, const std::string &address)
{
	const std::string slot =
		prefix + "/sys/bus/pci/devices/" + pci_slot(address) + ".";

	// A PCI device has at most eight functions, and the adapter may sit under another one than
	// ADDRESS names, so all of them are searched.
	for (char fn = '0'; fn <= '7'; fn++) {
		const std::string dir = slot + fn + "/";
		for (const std::string &d : directory_names(dir)) {
			std::string text, path = dir;
			path += d;
			path += "/name";
			if (d.rfind("i2c-", 0) != 0 ||
			    read_whole_file(path, text))
				continue;
			text.resize(std::min(text.size(), text.find('\n')));
			// "cx88[" and one to three digits and "]".
			if (text.size() > 6 && text.size() < 10 &&
			    text.rfind("cx88[", 0) == 0 && text.back() == ']' &&
			    text.find_first_not_of("0123456789", 5) ==
				    text.size() - 1)
				return text;
		}
	}
	return "";
}

// The module as /sys/module names it: saa7134_alsa for saa7134-alsa.ko.
std::string module_name(const std::string &path)
{
	// Without a slash rfind() gives npos, and npos + 1 is 0, so the whole path is the name.
	// Cutting at ".ko" also removes the ending of a compressed module: "saa7134-alsa.ko.xz"
	// becomes saa7134_alsa.
	std::string m = path.substr(path.rfind('/') + 1);
	m.resize(std::min(m.size(), m.find(".ko")));
	return same_dashes(m);
}

// Depth first, with M appended after everything that holds it, which is the order in which modules
// can be unloaded. M is marked as seen before its holders are visited, so a module reached by two
// ways is listed once and a cycle in the graph ends.
void visit(const ModuleGraph &g, const std::string &m,
	   std::vector<std::string> &order, std::vector<std::string> &seen)
{
	if (std::find(seen.begin(), seen.end(), m) != seen.end())
		return;
	seen.push_back(m);
	auto it = g.holders.find(m);
	if (it != g.holders.end())
		for (const std::string &h : it->second)
			visit(g, h, order, seen);
	order.push_back(m);
}

} // namespace

// The number at the end of an instance name, which is the card's place in the module's array
// parameters: "saa7134[2]" gives 2, "bttv1" gives 1. A name with no number at its end, or one of
// more than three digits, gives 0.
size_t instance_index(const std::string &instance)
{
	std::string s = instance;

	if (!s.empty() && s.back() == ']')
		s.pop_back();
	size_t i = s.find_last_not_of("0123456789");
	i = i == std::string::npos ? 0 : i + 1;
	if (i == s.size() || s.size() - i > 3)
		return 0;
	return (size_t)std::stoi(s.substr(i));
}

// "0000:01:00.2" gives "0000:01:00", the key under which the functions of one card share a board.
std::string pci_slot(const std::string &address)
{
	size_t dot = address.rfind('.');
	return dot == std::string::npos ? address : address.substr(0, dot);
}

// Joins two sources of who uses whom: the holders that sysfs shows, and modules.dep for the
// modules now loaded. A line of modules.dep names a module and then what it needs, so it is read
// backwards here: "saa7134-alsa.ko: saa7134.ko" makes saa7134_alsa a holder of saa7134. With no
// RELEASE or no readable modules.dep the result rests on sysfs alone.
ModuleGraph read_module_graph(const std::string &prefix,
			      const std::string &release)
{
	ModuleGraph g;
	std::string text, line;

	const std::string modules = prefix + "/sys/module/";
	for (const std::string &m : directory_names(modules)) {
		struct stat st;
		std::string dir = modules;
		dir += m;
		// A module built into the kernel has no count of its users.
		if (stat((dir + "/refcnt").c_str(), &st) != 0)
			continue;
		g.loaded.push_back(m);
		for (const std::string &h : directory_names(dir + "/holders"))
			g.holders[m].push_back(same_dashes(h));
	}
	if (release.empty() ||
	    read_whole_file(prefix + "/lib/modules/" + release + "/modules.dep",
			    text))
		return g;
	LineSplitter split(text);
	while (split.next(line)) {
		size_t colon = line.find(':');
		if (colon == std::string::npos)
			continue;
		const std::string m = module_name(line.substr(0, colon));
		// A binary search needs g.loaded in ascending order. It is filled in the order
		// directory_names() returns and is not sorted here.
		if (!std::binary_search(g.loaded.begin(), g.loaded.end(), m))
			continue;
		size_t pos = colon + 1;
		while (pos < line.size()) {
			size_t a = line.find_first_not_of(' ', pos);
			if (a == std::string::npos)
				break;
			pos = std::min(line.size(), line.find(' ', a));
			std::vector<std::string> &h =
				g.holders[module_name(line.substr(a, pos - a))];
			if (std::find(h.begin(), h.end(), m) == h.end())
				h.push_back(m);
		}
	}
	// The two sources add holders in differing order; sorting makes removal_order(), and the
	// commands built from it, the same for the same set of modules.
	for (auto &[m, h] : g.holders)
		std::sort(h.begin(), h.end());
	return g;
}

// The holders of MODULE, direct and indirect, come first and MODULE itself last, as rmmod needs
// them. MODULE is in the result even if the graph does not know it.
std::vector<std::string> removal_order(const ModuleGraph &g,
				       const std::string &module)
{
	std::vector<std::string> order, seen;

	visit(g, same_dashes(module), order, seen);
	return order;
}

// The log and the module graph are read once for all cards. PARSED gets one entry per family, in
// the order of the family numbers, because read_board() indexes it by family.
BoardSources read_board_sources(const std::string &prefix,
				const std::string &release, bool plain_log)
{
	BoardSources s;

	s.log = read_kmsg(prefix + "/dev/kmsg", plain_log);
	for (int i = 0; i < INFILE_NUM; i++)
		s.parsed.push_back(parse_board_log(s.log.records, i));
	s.modules = read_module_graph(prefix, release);
	return s;
}

// The order is that of precedence: modprobe_options() lets a file in an earlier directory hide one
// of the same name in a later one. The null pointer ends the loop there.
const char *const modprobe_dirs[] = { "/etc/modprobe.d", "/run/modprobe.d",
				      "/usr/local/lib/modprobe.d",
				      "/lib/modprobe.d", nullptr };
const char *const modprobe_file = "/etc/modprobe.d/tvcards.conf";

const std::vector<LogPattern> &log_patterns()
{
	return board_log_patterns;
}

bool pattern_matches(size_t i, const std::string &line)
{
	return std::regex_search(line, board_log_regexes()[i]);
}

// RECORDS must be in the order they were logged. One message may hold several lines, as saa7134's
// text on an unknown board does, and the patterns are anchored to a line, so each line is parsed
// by itself with the sequence number of its record.
BoardLog parse_board_log(const std::vector<KmsgRecord> &records, int family)
{
	BoardLogParser p;
	std::string line;

	p.driver = tv_families[family].driver;
	for (const KmsgRecord &r : records) {
		p.seq = r.seq;
		LineSplitter split(r.message);
		while (split.next(line))
			p.line(line, r);
	}
	return p.log;
}

std::vector<ModprobeOption> modprobe_options(const std::string &prefix,
					     const std::string &module)
{
	std::vector<ModprobeOption> v;
	std::vector<std::string> seen;
	const std::string want = same_dashes(module);

	for (const char *const *d = modprobe_dirs; *d; d++) {
		std::vector<std::string> names;
		if (!readable_dir(prefix + *d, names))
			continue;
		for (const std::string &name : names) {
			// A file of an earlier directory hides its namesakes.
			if (std::find(seen.begin(), seen.end(), name) !=
			    seen.end())
				continue;
			// Noted before the file is read, so a file that cannot be read still hides its
			// namesakes in later directories.
			seen.push_back(name);
			std::string text, line;
			const std::string path = std::string(*d) + "/" + name;
			if (read_whole_file(prefix + path, text))
				continue;
			LineSplitter split(text);
			while (split.next(line)) {
				std::vector<std::string> w;
				size_t pos = 0;
				// Reads just the first two words, which may have blanks before them. When a word
				// reaches the end of the line, pos becomes npos, and the next search from there
				// finds nothing and ends the loop.
				while (w.size() < 2) {
					size_t a = line.find_first_not_of(" \t",
									  pos);
					if (a == std::string::npos)
						break;
					pos = line.find_first_of(" \t", a);
					w.push_back(line.substr(a, pos - a));
				}
				if (w.size() == 2 && w[0] == "options" &&
				    same_dashes(w[1]) == want)
					v.push_back(
						{ path, split.number(), line });
			}
		}
	}
	return v;
}

// Returns at most COUNT boards of LIST, the closest to WANTED first; boards with no word in common
// are left out, so an empty WANTED gives an empty result.
std::vector<BoardChoice> rank_boards(const std::vector<BoardChoice> &list,
				     const std::string &wanted, size_t count)
{
	const std::vector<std::string> want = name_words(wanted);
	std::vector<BoardChoice> v;

	for (const BoardChoice &c : list) {
		BoardChoice r = c;
		r.score = 0;
		// Card 0 is the generic entry, which board_fix() treats as no board at all, so it is not
		// offered as a candidate.
		if (c.card == 0)
			continue;
		// More of the card's words alike first, then the longer ones:
		// "ASUS TV-FM 7134" is closer to "ASUSTeK ... TV-FM 7133"
		// than "ASUSTeK P7131 Dual". Each of the card's words counts
		// once, however often a board's name repeats it.
		std::vector<bool> used(want.size(), false);
		for (const std::string &w : name_words(c.name))
			for (size_t i = 0; i < want.size(); i++)
				if (!used[i] && alike(w, want[i])) {
					used[i] = true;
					// The 100 for a matching word outweighs the lengths of ordinary words, which
					// then decide between equal counts. For a card with the words asustek, fm and
					// 7133, "ASUS TV-FM 7134" scores 104 + 102 = 206 and "ASUSTeK P7131 Dual" 107.
					r.score += 100 + (int)w.size();
					break;
				}
		if (r.score > 0)
			v.push_back(r);
	}
	// A stable sort keeps boards of equal score in the order the driver listed them.
	std::stable_sort(v.begin(), v.end(),
			 [](const BoardChoice &a, const BoardChoice &b) {
				 return a.score > b.score;
			 });
	if (v.size() > count)
		v.resize(count);
	return v;
}

// Gathers what is known of one card: the parsed log under its slot, the current parameters in
// sysfs and the modprobe configuration. It passes no verdict; board_fix() and board_text() work
// from the result alone. FAMILY must be a valid index, as src.parsed and tv_families are read with
// it unchecked.
BoardLink read_board(const std::string &prefix, const BoardSources &src,
		     const PciFunction &fn, const std::string &address,
		     int family, bool bound)
{
	BoardLink b;
	const KmsgRead &log = src.log;
	const BoardLog &parsed = src.parsed[(size_t)family];

	b.bound = bound;
	b.module = tv_families[family].driver;
	// For cx88 the card and tuner options belong to the core module cx88xx, not to the driver
	// bound to the card, so parameters, options and the order of removal all start from this name.
	b.param_module = b.module == "cx8800" ? "cx88xx" : b.module;
	b.log = log.path;
	b.log_error = log.error;
	b.root_can_tell = log.root_can_tell;
	b.records = log.records.size();
	auto it = parsed.boards.find(pci_slot(address));
	if (it != parsed.boards.end())
		b.logged = it->second;
	b.generic = b.logged.chosen && b.logged.card == 0;
	std::string vendor = pci_vendor_name(fn.subvendor);
	std::string board = pci_subsystem_name(fn.vendor, fn.device,
					       fn.subvendor, fn.subdevice);
	b.wanted =
		vendor + (vendor.empty() || board.empty() ? "" : " ") + board;
	b.ranked = rank_boards(b.logged.list, b.wanted, 3);
	for (const FirmwareFailure &f : parsed.firmware) {
		bool dup = false;
		for (const FirmwareFailure &g : b.firmware)
			dup = dup || g.file == f.file;
		// Keeps one failure per file, and just those logged since the card's last probe: an older
		// one may have been mended by the reload.
		if (!dup && f.seq >= b.logged.seq &&
		    on_card(prefix, address, f.device))
			b.firmware.push_back(f);
	}
	b.params = "/sys/module/" + b.param_module + "/parameters";
	if (b.module == "cx8800" && b.logged.probed) {
		const std::string own = cx88_instance(prefix, address);
		if (!own.empty())
			b.logged.instance = own;
	}
	// Has to come after the instance is settled above, since a corrected cx88 name changes the
	// index and with it the entry read from each array. An index beyond the entries leaves the
	// value empty, that is, not known.
	b.index = instance_index(b.logged.instance);
	b.card_values = param_values(prefix + b.params + "/card");
	std::vector<std::string> tuners =
		param_values(prefix + b.params + "/tuner");
	if (b.index < b.card_values.size())
		b.card_param = b.card_values[b.index];
	if (b.index < tuners.size())
		b.tuner_param = tuners[b.index];
	b.options = modprobe_options(prefix, b.param_module);
	b.remove = removal_order(src.modules, b.param_module);
	// The driver comes first, then the other modules that the removal takes out. The cx88 core is
	// left out because modprobe loads it as a dependency. For saa7134 the removal "saa7134_alsa
	// saa7134" turns into the load "saa7134 saa7134_alsa".
	b.load.push_back(same_dashes(b.module));
	for (const std::string &m : b.remove)
		if (std::find(b.load.begin(), b.load.end(), m) ==
			    b.load.end() &&
		    m != same_dashes(b.param_module))
			b.load.push_back(m);
	return b;
}

namespace
{

// The card= value that sets the card's own entry to CARD and keeps every
// other card's as the driver has it now: "-1,53" for the second card.
std::string card_option(const BoardLink &b, int card)
{
	// The driver finds a card's entry by its position, so the entries before it must be written
	// out too. With index 1, current values 17 and -1 and CARD 53, the result is "17,53".
	std::string v;

	for (size_t i = 0; i <= b.index; i++) {
		std::string e =
			i < b.card_values.size() ? b.card_values[i] : "";
		// An entry that is no number is the driver's own "unset".
		if (e.empty() ||
		    e.find_first_not_of("-0123456789") != std::string::npos)
			e = "-1";
		v += (i ? "," : "") + (i == b.index ? std::to_string(card) : e);
	}
	return v;
}

// Tells why there is nothing to suggest: either the driver logged no list, or no board in it
// shares a word with the card's name.
std::string no_candidate(const BoardLink &b)
{
	const LoggedBoard &g = b.logged;

	if (g.list.empty())
		return b.module + " logged no list of them";
	return "none of the " + plural(g.list.size(), "board") + " that " +
	       b.module + " logged is named like " +
	       (b.wanted.empty() ? std::string("the card")
				 : quote_bytes(b.wanted));
}

} // namespace

// Turns the facts of B into a verdict with commands or advice. With an unreadable log or an
// unbound card it returns the default BoardFix, because nothing can then be said of the board. An
// unknown board and a missing firmware file are judged separately, and both may end up in the
// advice.
BoardFix board_fix(const BoardLink &b, const BoardFixPlace &at)
{
	const LoggedBoard &g = b.logged;
	BoardFix f;

	if (!b.log_error.empty() || !b.bound)
		return f;
	f.known = g.chosen;
	// A board given by the card= option is the board, whatever the
	// driver said of the card's subsystem before it read the option; but
	// the generic card 0 is no card's board, however it was chosen.
	const bool unknown =
		g.chosen &&
		(b.generic || (g.how != "insmod option" && !g.unknown.empty()));
	// The two lists run in opposite directions: rmmod takes the holders before what they hold,
	// while the load starts with the driver.
	const std::string remove = "rmmod" + shell_words(b.remove);
	const std::string load = "modprobe -a" + shell_words(b.load);
	if (unknown) {
		f.broken = true;
		if (!b.ranked.empty()) {
			const std::string line =
				"options " + b.param_module +
				" card=" + card_option(b, b.ranked[0].card);
			// The option is written before the modules are reloaded, since modprobe reads its
			// configuration when it loads them.
			f.commands = { "printf '%s\\n' " + shell_word(line) +
					       " >>" + at.conf,
				       remove, load };
			f.conf = 1;
			f.advice = "card " + std::to_string(b.ranked[0].card) +
				   " " + quote_bytes(b.ranked[0].name) +
				   " is the closest of " + b.module +
				   "'s boards to " + quote_bytes(b.wanted);
			for (size_t i = 1; i < b.ranked.size(); i++)
				f.advice += (i == 1 ? "; then " : ", ") +
					    std::to_string(b.ranked[i].card) +
					    " " + quote_bytes(b.ranked[i].name);
		} else {
			// Entries are counted from 1 for the reader, so index 0 is called entry 1.
			f.advice = "choose the card's board by its number (" +
				   no_candidate(b) + ") and give it as entry " +
				   std::to_string(b.index + 1) +
				   " of the card option of " + b.param_module +
				   " in " + at.conf + at.then_run + remove +
				   " && " + load;
		}
	}
	for (const FirmwareFailure &fw : b.firmware) {
		// A DVB frontend's firmware is the DVB function's: the board is
		// right without it.
		if (fw.file.rfind("dvb-fe-", 0) == 0)
			continue;
		f.broken = true;
		std::string why = "the firmware file " + quote_bytes(fw.file);
		why += " for " + quote_bytes(fw.device);
		why += " is missing: " + at.kernel_side + "put it at " +
		       quote_bytes("/lib/firmware/" + fw.file);
		why += ", then run: " + remove;
		why += " && " + load;
		// The firmware goes before advice on the board. The loop stops after the first file that
		// counts, so further missing files show up in board_text() but not here.
		if (!f.advice.empty())
			why += "; " + f.advice;
		f.advice = why;
		break;
	}
	return f;
}

LinkState board_state(const BoardFix &f)
{
	// Broken outranks known: a card whose board was chosen but which lacks its firmware is still
	// broken. Unknown is left for a card with no board line to judge by.
	return f.broken	 ? LinkState::broken
	       : f.known ? LinkState::ok
			 : LinkState::unknown;
}

void judge_board(const BoardLink &b, Link &l)
{
	const BoardFix f = board_fix(b);

	l.state = board_state(f);
	l.commands = f.commands;
	l.fix.clear();
	// Joined with "&&", so in a shell a step that fails keeps the later ones from running: the
	// modules are not unloaded if the option could not be written.
	for (size_t i = 0; i < f.commands.size(); i++)
		l.fix += (i ? " && " : "") + f.commands[i];
	l.advice = f.advice;
}

// Describes the board in one line, with the verdict left to board_fix(). The cases are tested from
// least to most known: no probe, a probe without a board line, the generic card set by option, a
// board the driver did not know, and last a plain choice. A board set by the option passes over
// the driver's earlier "unknown" message, as in board_fix().
std::string board_text(const BoardLink &b)
{
	const LoggedBoard &g = b.logged;
	std::string s;

	// Without the log nothing else is reported, neither parameters nor options.
	if (!b.log_error.empty())
		return b.log + " cannot be read: " + b.log_error +
		       (b.root_can_tell ? " (root can tell)" : "");
	if (!b.bound && g.probed)
		s = b.module + " is not bound to the card now; an earlier "
			       "probe: ";
	if (!g.probed)
		s = "the kernel log (" + b.log + ", " +
		    plural(b.records, "record") +
		    ") holds no probe of the "
		    "card by " +
		    b.module;
	else if (!g.chosen)
		s += g.instance + " took the card; the kernel log holds no "
				  "board line for it";
	else if (b.generic && g.how == "insmod option")
		s += g.instance + " was given the generic card=0 " +
		     quote_bytes(g.name) + " by the card option";
	else if ((!g.unknown.empty() || b.generic) && g.how != "insmod option")
		s += g.instance + " does not know the board" +
		     (g.unknown.empty() ? std::string()
					: " (" + quote_bytes(g.unknown) + ")") +
		     " and chose card=" + std::to_string(g.card) + " " +
		     quote_bytes(g.name) + ", " + g.how + "; it listed " +
		     plural(g.list.size(), "board");
	else
		s += g.instance + " chose card=" + std::to_string(g.card) +
		     " " + quote_bytes(g.name) + ", " + g.how;
	for (const FirmwareFailure &f : b.firmware)
		s += "; firmware " + quote_bytes(f.file) + " for " +
		     quote_bytes(f.device) + " not loaded (error " +
		     std::to_string(f.error) + ")";
	// These are the values in sysfs now, so they are given even when the log has lost the probe;
	// the index then rests on whatever instance name is known.
	s += "; " + b.params + ": card " +
	     (b.card_param.empty() ? "not known" : quote_bytes(b.card_param)) +
	     ", tuner " +
	     (b.tuner_param.empty() ? "not known" : quote_bytes(b.tuner_param));
	if (b.options.empty())
		return s + "; /etc/modprobe.d sets nothing for " +
		       b.param_module;
	for (const ModprobeOption &o : b.options)
		s += "; " + o.file + " line " + std::to_string(o.line) + ": " +
		     quote_bytes(o.text);
	return s;
}

} // namespace tvcards
