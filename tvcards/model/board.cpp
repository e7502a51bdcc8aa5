// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/board.h"

#include <algorithm>
#include <cctype>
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

const char board_re[] = R"((.*) \[card=(\d+),(autodetected|insmod option)\])";

// The formats as the bookworm (6.1) and trixie (6.12) modules hold them;
// the kernel-messages stage checks each against those modules.
const std::vector<LogPattern> patterns = {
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
	{ LogRole::firmware,
	  "vmlinux",
	  "Direct firmware load for %s failed with error %d\n",
	  R"(^\S+ (\S+): Direct firmware load for (\S+) failed with error (-?\d+)$)",
	  { "xc3028-v27.fw", "-2" },
	  "tuner-xc2028 1-0061: " },
	{ LogRole::firmware,
	  "vmlinux",
	  "firmware: failed to load %s (%d)\n",
	  R"(^\S+ (\S+): firmware: failed to load (\S+) \((-?\d+)\)$)",
	  { "xc3028-v27.fw", "-2" },
	  "saa7134 0000:00:05.0: " },
};

std::vector<std::regex> compiled()
{
	std::vector<std::regex> v;

	v.reserve(patterns.size());
	for (const LogPattern &p : patterns)
		v.emplace_back(p.regex, std::regex::ECMAScript);
	return v;
}

const std::vector<std::regex> &regexes()
{
	static const std::vector<std::regex> v = compiled();
	return v;
}

// The modules whose messages tell of FAMILY's boards.
bool speaks_for(const char *module, const std::string &driver)
{
	const std::string m = module;
	return m == driver || (driver == "cx8800" && m == "cx88xx");
}

int number(const std::string &s)
{
	return s.size() > 9 ? -1 : std::stoi(s);
}

// "ASUSTeK TV-FM 7133    1043:4843" as %-40.40s and the ids after it
// print it.
BoardChoice list_entry(const std::smatch &m, bool padded)
{
	BoardChoice c;
	std::string rest = m[2];

	c.card = number(m[1]);
	c.name = padded ? rest.substr(0, 40) : rest;
	if (padded && rest.size() > 40)
		c.ids = rest.substr(40);
	while (!c.name.empty() && c.name.back() == ' ')
		c.name.pop_back();
	size_t start = c.ids.find_first_not_of(' ');
	c.ids = start == std::string::npos ? "" : c.ids.substr(start);
	return c;
}

struct Parser {
	std::string driver;
	BoardLog log;
	std::map<std::string, std::string> address_of; // instance -> address
	LoggedBoard pending; // cx88's core, told before its address
	std::string last; // the address of the last probe
	unsigned long long seq = 0;

	LoggedBoard *current()
	{
		auto it = log.boards.find(last);
		return it == log.boards.end() ? nullptr : &it->second;
	}

	LoggedBoard *of(const std::string &instance)
	{
		auto a = address_of.find(instance);
		if (a == address_of.end())
			return nullptr;
		return &log.boards[a->second];
	}

	// cx88's core tells of the board before the video function's
	// probe names the card; saa7134's list has no instance name and
	// follows its probe.
	LoggedBoard *unnamed()
	{
		return driver == "cx8800" ? &pending : current();
	}

	void probe(const std::string &instance, const std::string &address)
	{
		LoggedBoard b;
		if (driver == "cx8800") {
			// A core that another of the card's functions made
			// before is not told of again.
			auto it = log.boards.find(address);
			b = pending.chosen || it == log.boards.end()
				    ? pending
				    : it->second;
			pending = LoggedBoard();
		}
		b.probed = true;
		b.instance = driver == "bttv"	? "bttv" + instance
			     : instance.empty() ? driver
						: instance;
		b.seq = seq;
		log.boards[address] = b;
		address_of[instance] = address;
		last = address;
	}

	void board(LoggedBoard *b, const std::string &rest)
	{
		static const std::regex re(board_re, std::regex::ECMAScript);
		std::smatch m;
		// The name may hold brackets: the last " [card=" ends it.
		if (b == nullptr || !std::regex_search(rest, m, re))
			return;
		b->chosen = true;
		b->name = m[1];
		b->card = number(m[2]);
		b->how = m[3];
	}

	void line(const std::string &text, const KmsgRecord &r)
	{
		const std::vector<std::regex> &res = regexes();
		std::smatch m;
		for (size_t i = 0; i < patterns.size(); i++) {
			const LogPattern &p = patterns[i];
			if (p.role != LogRole::firmware &&
			    !speaks_for(p.module, driver))
				continue;
			// Most of a log is other drivers': a look at the
			// prefix first spares the regular expression.
			const std::string prefix = std::string(p.module) + ":";
			if (p.role == LogRole::firmware
				    ? text.find("firmware") == std::string::npos
				    : text.compare(0, prefix.size(), prefix) !=
					      0)
				continue;
			if (!std::regex_search(text, m, res[i]))
				continue;
			LoggedBoard *b = nullptr;
			switch (p.role) {
			case LogRole::probe:
				probe(m[1], m[2]);
				break;
			case LogRole::unknown:
				b = m.size() > 2 ? of(m[1]) : unnamed();
				if (b)
					b->unknown = m[m.size() - 1];
				break;
			case LogRole::list:
				b = unnamed();
				if (b)
					b->list.push_back(list_entry(
						m, driver == "saa7134"));
				break;
			case LogRole::board:
				board(std::string(m[1]).empty() ? unnamed()
								: of(m[1]),
				      m.suffix());
				break;
			case LogRole::firmware: {
				FirmwareFailure f;
				f.device = m[1];
				f.file = m[2];
				f.error =
					m[3].length() > 9 ? 0 : std::stoi(m[3]);
				f.seq = r.seq;
				if (r.device.size() > 5 &&
				    r.device.rfind("+pci:", 0) == 0)
					f.device = r.device.substr(5);
				log.firmware.push_back(f);
				break;
			}
			}
			return;
		}
	}
};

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
		free(list[i]);
	}
	free(list);
	return true;
}

std::string same_dashes(std::string s)
{
	std::replace(s.begin(), s.end(), '-', '_');
	return s;
}

std::vector<std::string> name_words(const std::string &s)
{
	static const char *const common[] = { "inc",  "co",	     "ltd",
					      "corp", "corporation", "computer",
					      "the",  "and",	     "tv",
					      "card", "pci",	     "ltda" };
	std::vector<std::string> v;
	std::string w;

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
	const std::string &s = a.size() < b.size() ? a : b;
	const std::string &l = a.size() < b.size() ? b : a;
	return s == l || (s.size() >= 4 && l.compare(0, s.size(), s) == 0);
}

// The value for the card's instance in an array parameter "-1,-1,...".
std::string param_entry(const std::string &path, size_t index)
{
	std::string text;

	if (read_whole_file(path, text))
		return "";
	text.resize(std::min(text.size(), text.find('\n')));
	size_t start = 0;
	for (size_t i = 0; i < index; i++) {
		size_t comma = text.find(',', start);
		if (comma == std::string::npos)
			return "";
		start = comma + 1;
	}
	return text.substr(start, text.find(',', start) - start);
}

// 0 for saa7134[0] and bttv0.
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

// Whether the device the log names is the card or a device on one of its
// I2C buses (a tuner: "1-0061").
bool on_card(const std::string &prefix, const std::string &address,
	     const std::string &device)
{
	struct stat st;
	size_t dash = device.find('-');

	if (device == address)
		return true;
	if (dash == 0 || dash == std::string::npos ||
	    device.find_first_not_of("0123456789") != dash)
		return false;
	return stat((prefix + "/sys/bus/pci/devices/" + address + "/i2c-" +
		     device.substr(0, dash))
			    .c_str(),
		    &st) == 0;
}

std::string reload(const std::string &module)
{
	return "modprobe -r " + module + "; modprobe " + module;
}

} // namespace

const char *const modprobe_dirs[] = { "/etc/modprobe.d", "/run/modprobe.d",
				      "/usr/local/lib/modprobe.d",
				      "/lib/modprobe.d", nullptr };
const char *const modprobe_file = "/etc/modprobe.d/tvcards.conf";

const std::vector<LogPattern> &log_patterns()
{
	return patterns;
}

bool pattern_matches(size_t i, const std::string &line)
{
	return std::regex_search(line, regexes()[i]);
}

BoardLog parse_board_log(const std::vector<KmsgRecord> &records, int family)
{
	Parser p;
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
			seen.push_back(name);
			std::string text, line;
			const std::string path = std::string(*d) + "/" + name;
			if (read_whole_file(prefix + path, text))
				continue;
			LineSplitter split(text);
			while (split.next(line)) {
				std::vector<std::string> w;
				size_t pos = 0;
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

std::vector<BoardChoice> rank_boards(const std::vector<BoardChoice> &list,
				     const std::string &wanted, size_t count)
{
	const std::vector<std::string> want = name_words(wanted);
	std::vector<BoardChoice> v;

	for (const BoardChoice &c : list) {
		BoardChoice r = c;
		r.score = 0;
		if (c.card == 0)
			continue;
		// More words alike first, then the longer ones: "ASUS TV-FM
		// 7134" is closer to "ASUSTeK ... TV-FM 7133" than "ASUSTeK
		// P7131 Dual".
		for (const std::string &w : name_words(c.name)) {
			bool hit = false;
			for (const std::string &x : want)
				hit = hit || alike(w, x);
			if (hit)
				r.score += 100 + (int)w.size();
		}
		if (r.score > 0)
			v.push_back(r);
	}
	std::stable_sort(v.begin(), v.end(),
			 [](const BoardChoice &a, const BoardChoice &b) {
				 return a.score > b.score;
			 });
	if (v.size() > count)
		v.resize(count);
	return v;
}

BoardLink read_board(const std::string &prefix, const KmsgRead &log,
		     const BoardLog &parsed, const PciFunction &fn,
		     const std::string &address, int family, bool bound)
{
	BoardLink b;

	b.bound = bound;
	b.module = tv_families[family].driver;
	b.param_module = b.module == "cx8800" ? "cx88xx" : b.module;
	b.log = log.path;
	b.log_error = log.error;
	b.root_can_tell = log.root_can_tell;
	b.records = log.records.size();
	auto it = parsed.boards.find(address);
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
		if (!dup && f.seq >= b.logged.seq &&
		    on_card(prefix, address, f.device))
			b.firmware.push_back(f);
	}
	b.params = "/sys/module/" + b.param_module + "/parameters";
	size_t index = instance_index(b.logged.instance);
	b.card_param = param_entry(prefix + b.params + "/card", index);
	b.tuner_param = param_entry(prefix + b.params + "/tuner", index);
	b.options = modprobe_options(prefix, b.param_module);
	return b;
}

void judge_board(const BoardLink &b, Link &l)
{
	const LoggedBoard &g = b.logged;
	const std::string option = "options " + b.param_module + " card=";
	std::string fix;

	l.state = LinkState::unknown;
	l.fix.clear();
	if (!b.log_error.empty() || !b.bound)
		return;
	if (g.chosen)
		l.state = LinkState::ok;
	// The names are the log's and pci.ids': after the shell's comment
	// sign, where they are no command.
	if (g.chosen && (!g.unknown.empty() || b.generic)) {
		l.state = LinkState::broken;
		std::string card = b.ranked.empty()
					   ? "N"
					   : std::to_string(b.ranked[0].card);
		fix = "echo '" + option + card + "' >>" + modprobe_file + "; " +
		      reload(b.param_module) + " # ";
		if (!b.ranked.empty()) {
			fix += "the closest of " + b.module + "'s boards to " +
			       quote_bytes(b.wanted) + ":";
			for (const BoardChoice &c : b.ranked)
				fix += " card=" + std::to_string(c.card) + " " +
				       quote_bytes(c.name);
		} else if (g.list.empty()) {
			fix += "N one of " + b.module +
			       "'s boards; it logged no list of them";
		} else {
			fix += "N one of the " +
			       plural(g.list.size(), "board") + " that " +
			       b.module + " logged; none is named like " +
			       (b.wanted.empty() ? std::string("the card")
						 : quote_bytes(b.wanted));
		}
	}
	for (const FirmwareFailure &f : b.firmware) {
		l.state = LinkState::broken;
		std::string install = "install the firmware file ";
		install += shell_word(f.file);
		install += " as " + shell_word("/lib/firmware/" + f.file);
		install += ", then " + reload(b.param_module);
		if (!fix.empty()) {
			install += "; then ";
			install += fix;
		}
		fix = install;
		break;
	}
	l.fix = fix;
}

std::string board_text(const BoardLink &b)
{
	const LoggedBoard &g = b.logged;
	std::string s;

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
	else if (!g.unknown.empty() || b.generic)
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
