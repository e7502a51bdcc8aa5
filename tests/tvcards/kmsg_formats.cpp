// SPDX-License-Identifier: GPL-2.0-or-later
// kmsg_formats MODULE=FILE...: checks the kernel log patterns that status
// reads against the printk formats of real modules (FILE an uncompressed
// .ko, or the kernel image for vmlinux): each pattern's format must be in
// its module word for word, and the pattern must read the line that the
// format prints with sample values. A kernel that rewords a message fails
// here. Then the board link's case table runs on logs printed with the
// modules' own formats. Prints one line a pattern and a case; exits 1 on
// any failure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "board_cases.h"
#include "model/board.h"
#include "model/sound_log.h"

using namespace tvcards;
using namespace tvcards_test;

namespace
{

// The NUL-terminated strings of a binary.
std::vector<std::string> strings_of(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	std::vector<std::string> v;
	std::string s;

	ss << in.rdbuf();
	s = ss.str();
	size_t start = 0;
	for (size_t i = 0; i < s.size(); i++) {
		if (s[i] != 0)
			continue;
		if (i > start)
			v.push_back(s.substr(start, i - start));
		start = i + 1;
	}
	return v;
}

// The samples' lines of each family's patterns in the order a probe
// prints them, read as status reads them: the card, its board, the list.
int read_back(const std::vector<std::string> &printed)
{
	const std::vector<LogPattern> &p = log_patterns();
	const char *const drivers[] = { "bttv", "cx88", "saa7134" };
	int bad = 0;

	for (int family = 0; family < 3; family++) {
		std::string log;
		std::string address, card, name, how;
		size_t listed = 0;
		for (size_t i = 0; i < p.size(); i++) {
			const std::string m = p[i].module;
			if (m.compare(0, strlen(drivers[family]),
				      drivers[family]) != 0)
				continue;
			log += kmsg_record(6, i, printed[i]);
			const std::vector<const char *> &v = p[i].sample;
			if (p[i].role == LogRole::probe)
				address = m == "bttv" ? v[3] : v[v.size() - 5];
			if (p[i].role == LogRole::list)
				listed++;
			if (p[i].role == LogRole::board) {
				size_t at = m == "bttv"	     ? 1
					    : m == "saa7134" ? 3
							     : 2;
				name = v[at];
				card = v[at + 1];
				how = v[at + 2];
			}
		}
		BoardLog b = parse_board_log(parse_kmsg(log), family);
		const LoggedBoard &g = b.boards[pci_slot(address)];
		bool ok = g.probed && g.chosen &&
			  std::to_string(g.card) == card && g.name == name &&
			  g.how == how && !g.unknown.empty() &&
			  g.list.size() == listed;
		printf("%s %-8s read back: %s card=%d \"%s\", %s; unknown: "
		       "\"%s\"; %zu of the list\n",
		       ok ? "ok  " : "FAIL", drivers[family], address.c_str(),
		       g.card, g.name.c_str(), g.how.c_str(), g.unknown.c_str(),
		       g.list.size());
		bad |= !ok;
	}
	std::string log;
	for (size_t i = 0; i < p.size(); i++)
		if (p[i].role == LogRole::firmware)
			log += kmsg_record(6, i, printed[i]);
	BoardLog b = parse_board_log(parse_kmsg(log), 2);
	bool ok = b.firmware.size() == 2 && b.firmware[0].device == "1-0061" &&
		  b.firmware[0].file == "xc3028-v27.fw" &&
		  b.firmware[1].device == "0000:01:00.2" &&
		  b.firmware[1].file == "v4l-cx2341x-enc.fw";
	for (const FirmwareFailure &f : b.firmware)
		ok = ok && f.error == -2;
	printf("%s firmware read back: %zu failures\n", ok ? "ok  " : "FAIL",
	       b.firmware.size());
	return ok ? bad : 1;
}

// Whether the sound patterns read back, as status reads them, the card,
// the board it does not know and the chip without sound that their
// formats print, each under the address or instance it names.
int read_back_sound(const std::vector<std::string> &printed)
{
	const std::vector<SoundPattern> &p = sound_patterns();
	std::string log;
	int bad = 0;

	for (size_t i = 0; i < p.size(); i++)
		log += kmsg_record(6, i, printed[i]);
	SoundLog s = parse_sound_log(parse_kmsg(log));
	const std::pair<const char *, SoundRole> want[] = {
		{ "0000:00:06.1", SoundRole::unknown_board },
		{ "0000:00:06.1", SoundRole::card },
		{ "saa7134[0]", SoundRole::card },
		{ "saa7134[0]", SoundRole::no_audio },
		{ "cx88[0]", SoundRole::card },
	};
	for (const auto &w : want) {
		auto by = s.find(w.first);
		bool ok = by != s.end() && by->second.count(w.second) == 1;
		printf("%s sound read back: %s role %d\n", ok ? "ok  " : "FAIL",
		       w.first, (int)w.second);
		bad |= !ok;
	}
	return bad;
}

// Each pattern of PATTERNS checked against its module's strings in
// MODULES; what its format prints with the samples goes to PRINTED, and
// the formats found, by pattern, to FORMATS.
template <typename Pattern>
int check(const std::vector<Pattern> &patterns,
	  bool (*matches)(size_t, const std::string &),
	  const std::map<std::string, std::vector<std::string>> &modules,
	  std::vector<std::string> &printed,
	  std::map<size_t, std::string> &formats)
{
	int bad = 0;

	for (size_t i = 0; i < patterns.size(); i++) {
		const Pattern &pt = patterns[i];
		auto m = modules.find(pt.module);
		if (m == modules.end()) {
			printf("FAIL %s: no such module given\n", pt.module);
			bad = 1;
			printed.emplace_back();
			continue;
		}
		// A module's own formats start with KERN_SOH and the level;
		// a device's message has its level elsewhere, as have the
		// kernel's own.
		const bool leveled = std::string(pt.module) != "vmlinux" &&
				     isdigit((unsigned char)pt.format[0]);
		const std::string want =
			leveled ? "\001" + std::string(pt.format) : pt.format;
		bool found = false;
		for (const std::string &s : m->second)
			found = found || s == want;
		std::string text, line;
		const std::string body = leveled ? pt.format + 1 : pt.format;
		bool counted =
			render(body,
			       std::vector<std::string>(pt.sample.begin(),
							pt.sample.end()),
			       text);
		if (found)
			formats[i] = pt.format;
		text.insert(0, pt.prefix);
		printed.push_back(text);
		bool read = false;
		std::istringstream lines(text);
		while (std::getline(lines, line))
			read = read || matches(i, line);
		const char *verdict =
			found && counted && read ? "ok  " : "FAIL";
		if (!(found && counted && read))
			bad = 1;
		std::string shown = pt.format;
		shown.resize(std::min(shown.size(), shown.find('\n')));
		printf("%s %-12s %s%s%s%s\n", verdict, pt.module, shown.c_str(),
		       found ? "" : " [not in the module]",
		       counted ? "" : " [samples do not fit the format]",
		       read ? "" : " [the pattern does not read it]");
	}
	return bad;
}

} // namespace

int main(int argc, char **argv)
{
	std::map<std::string, std::vector<std::string>> modules;

	for (int i = 1; i < argc; i++) {
		const char *eq = strchr(argv[i], '=');
		if (eq == nullptr) {
			fprintf(stderr, "usage: kmsg_formats MODULE=FILE...\n");
			return 2;
		}
		modules[std::string(argv[i], (size_t)(eq - argv[i]))] =
			strings_of(eq + 1);
	}
	std::vector<std::string> printed, sound;
	// The formats as the modules hold them: the board link's cases are
	// logged with these.
	std::map<size_t, std::string> formats, sound_formats;
	int bad = check(log_patterns(), pattern_matches, modules, printed,
			formats);
	bad |= check(sound_patterns(), sound_pattern_matches, modules, sound,
		     sound_formats);
	bad |= read_back(printed);
	bad |= read_back_sound(sound);
	for (const BoardCase &c : board_cases()) {
		const std::string why = check_board_case(c, formats);
		printf("%s case: %s%s%s\n", why.empty() ? "ok  " : "FAIL",
		       c.name, why.empty() ? "" : ": ", why.c_str());
		bad |= !why.empty();
	}
	return bad;
}
