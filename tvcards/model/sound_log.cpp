// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/sound_log.h"

#include <regex>

namespace tvcards
{

namespace
{

// snd-bt87x says nothing of a board it refuses: without load_all its
// device table names only the boards it knows, so it never probes the
// others. With load_all it takes them all and says which it does not know.
const std::vector<SoundPattern> sound_log_patterns = {
	{ SoundRole::unknown_board,
	  "snd-bt87x",
	  "unknown card %#04x-%#04x:%#04x\n",
	  R"(^snd_bt87x (\S+): unknown card 0x[0-9a-f]+-0x[0-9a-f]+:0x[0-9a-f]+$)",
	  { "0x878", "0x1461", "0x02" },
	  "snd_bt87x 0000:00:06.1: " },
	{ SoundRole::card,
	  "snd-bt87x",
	  "bt87x%d: Using board %d, %sanalog, %sdigital (rate %d Hz)\n",
	  R"(^snd_bt87x (\S+): bt87x\d+: Using board \d+, )",
	  { "0", "1", "", "", "32000" },
	  "snd_bt87x 0000:00:06.1: " },
	{ SoundRole::card,
	  "saa7134-alsa",
	  "6saa7134_alsa: %s/alsa: %s registered as card %d\n",
	  R"(^saa7134_alsa: ([^/ ]+)/alsa: .* registered as card -?\d+$)",
	  { "saa7134[0]", "saa7134[0] at 0xfebf0000 irq 11", "-1" },
	  "" },
	{ SoundRole::no_audio,
	  "saa7134-alsa",
	  "6saa7134_alsa: %s/alsa: %s doesn't support digital audio\n",
	  R"(^saa7134_alsa: ([^/ ]+)/alsa: .* doesn't support digital audio$)",
	  { "saa7134[0]", "Philips SAA7130" },
	  "" },
	{ SoundRole::card,
	  "cx88-alsa",
	  "7cx88_alsa: %s: alsa: %s/%i: ALSA support for cx2388x boards\n",
	  R"(^cx88_alsa: (\S+): alsa: \S+: ALSA support for cx2388x boards$)",
	  { "cx88[0]", "CX88x", "0" },
	  "" },
};

const std::vector<std::regex> &sound_log_regexes()
{
	static const std::vector<std::regex> v = [] {
		std::vector<std::regex> r;
		r.reserve(sound_log_patterns.size());
		for (const SoundPattern &p : sound_log_patterns)
			r.emplace_back(p.regex, std::regex::ECMAScript);
		return r;
	}();
	return v;
}

} // namespace

const std::vector<SoundPattern> &sound_patterns()
{
	return sound_log_patterns;
}

bool sound_pattern_matches(size_t i, const std::string &line)
{
	return std::regex_search(line, sound_log_regexes()[i]);
}

SoundLog parse_sound_log(const std::vector<KmsgRecord> &records)
{
	SoundLog log;
	std::smatch m;

	for (const KmsgRecord &r : records) {
		const std::string &t = r.message;
		// Most of a log is other drivers': their names first spare
		// the regular expressions.
		if (t.compare(0, 10, "snd_bt87x ") != 0 &&
		    t.compare(0, 13, "saa7134_alsa:") != 0 &&
		    t.compare(0, 10, "cx88_alsa:") != 0)
			continue;
		for (size_t i = 0; i < sound_log_patterns.size(); i++) {
			if (!std::regex_search(t, m, sound_log_regexes()[i]))
				continue;
			SoundLogLine &l = log[m[1]][sound_log_patterns[i].role];
			l.role = sound_log_patterns[i].role;
			l.text = t;
			l.seq = r.seq;
			break;
		}
	}
	return log;
}

} // namespace tvcards
