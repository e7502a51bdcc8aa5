// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/function_log.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "shared/text.h"

namespace tvcards
{

namespace
{

// The formats as the bookworm (6.1) and trixie (6.12) modules hold them;
// the kernel-messages stage checks each against those modules.
const std::vector<FnPattern> function_log_patterns = {
	{ FnRole::cx8802_probe,
	  "cx8802",
	  "6cx8802: found at %s, rev: %d, irq: %d, latency: %d, mmio: "
	  "0x%llx\n",
	  R"(^cx8802: found at (\S+), rev: )",
	  { "0000:01:00.2", "5", "16", "32", "fb000000" },
	  "" },
	{ FnRole::cx8802_register,
	  "cx8802",
	  "6cx8802: registering cx8802 driver, type: %s access: %s\n",
	  R"(^cx8802: registering cx8802 driver, type: (\S+) )",
	  { "dvb", "shared" },
	  "" },
	// Told once for each card of the list, in the order cx8802 took
	// them, before the sub-driver's probe of it.
	{ FnRole::dvb_probe,
	  "cx8802",
	  "6cx8802: subsystem: %04x:%04x, board: %s [card=%d]\n",
	  R"(^cx8802: ()subsystem: [0-9a-f]{4}:[0-9a-f]{4}, board: .* \[card=\d+\]$)",
	  { "0070", "9002", "Hauppauge Nova-T DVB-T", "18" },
	  "" },
	{ FnRole::dvb_failed,
	  "cx88-dvb",
	  "3cx88_dvb: frontend initialization failed\n",
	  R"(^cx88_dvb: ()(frontend initialization failed)$)",
	  {},
	  "" },
	{ FnRole::dvb_failed,
	  "cx88-dvb",
	  "3cx88_dvb: The frontend of your DVB/ATSC card isn't supported "
	  "yet\n",
	  R"(^cx88_dvb: ()(The frontend of your DVB/ATSC card isn't supported yet)$)",
	  {},
	  "" },
	{ FnRole::dvb_failed,
	  "cx88-dvb",
	  "3cx88_dvb: dvb_register failed (err = %d)\n",
	  R"(^cx88_dvb: ()(dvb_register failed \(err = -?\d+\))$)",
	  { "-12" },
	  "" },
	{ FnRole::dvb_failed,
	  "saa7134-dvb",
	  "3saa7134_dvb: %s/dvb: frontend initialization failed\n",
	  R"(^saa7134_dvb: (\S+)/dvb: (frontend initialization failed)$)",
	  { "saa7134[0]" },
	  "" },
	{ FnRole::frontend,
	  "dvb-core",
	  "DVB: registering adapter %i frontend %i (%s)...\n",
	  // A driver's name may hold spaces: the device is the last word.
	  R"(^.* (\S+): DVB: registering adapter (\d+) frontend (\d+) \((.*)\)\.\.\.$)",
	  { "0", "0", "Conexant CX22702 DVB-T" },
	  "cx88-mpeg driver manager 0000:01:00.2: " },
	{ FnRole::tuner_found,
	  "tuner",
	  "6tuner: %d-%04x: Tuner %d found with type(s)%s%s.\n",
	  R"(^tuner: (\d+-[0-9a-f]{4}): Tuner (-?\d+) found with type\(s\)(.*)\.$)",
	  { "1", "0061", "-1", " Radio", " TV" },
	  "" },
	{ FnRole::tuner_not_set,
	  "tuner",
	  "4tuner: %d-%04x: tuner type not set\n",
	  R"(^tuner: (\d+-[0-9a-f]{4}): (tuner type not set)$)",
	  { "1", "0061" },
	  "" },
	{ FnRole::tuner_set,
	  "tuner-simple",
	  "6%s %d-%04x: type set to %d (%s)\n",
	  R"(^tuner-simple (\d+-[0-9a-f]{4}): type set to (\d+) \((.*)\)$)",
	  { "tuner-simple", "1", "0061", "63",
	    "Philips FMD1216ME MK3 Hybrid Tuner" },
	  "" },
	// Told before the tuner module takes the next client: it is of the
	// last one taken.
	{ FnRole::tuner_invalid,
	  "tuner-simple",
	  "4%s: invalid tuner type: %d (max: %d)\n",
	  R"(^simple_tuner_attach: ()(invalid tuner type: (-?\d+) \(max: \d+\))$)",
	  { "simple_tuner_attach", "200", "92" },
	  "" },
	{ FnRole::driver_tuner,
	  "bttv",
	  "6bttv: %d: tuner type=%d\n",
	  R"(^bttv: (\d+): tuner type=(-?\d+)$)",
	  { "0", "2" },
	  "" },
	{ FnRole::driver_no_tuner,
	  "bttv",
	  "6bttv: %d: tuner absent\n",
	  R"(^bttv: (\d+): (tuner absent)$)",
	  { "0" },
	  "" },
	{ FnRole::driver_no_tuner,
	  "bttv",
	  "4bttv: %d: tuner type unset\n",
	  R"(^bttv: (\d+): (tuner type unset)$)",
	  { "0" },
	  "" },
	{ FnRole::driver_tuner,
	  "saa7134",
	  "6saa7134: %s Tuner type is %d\n",
	  R"(^saa7134: (\S+) Tuner type is (-?\d+)$)",
	  { "saa7134[0]", "63" },
	  "" },
	{ FnRole::driver_no_tuner,
	  "saa7134",
	  "3saa7134: %s Can't determine tuner type %x from EEPROM\n",
	  R"(^saa7134: (\S+) (Can't determine tuner type [0-9a-f]+ from EEPROM)$)",
	  { "saa7134[0]", "117" },
	  "" },
};

// Compiled in table order, so that regex i belongs to function_log_patterns[i]; the parser and
// function_pattern_matches both rely on that.
std::vector<std::regex> function_log_compiled()
{
	std::vector<std::regex> v;

	v.reserve(function_log_patterns.size());
	for (const FnPattern &p : function_log_patterns)
		v.emplace_back(p.regex, std::regex::ECMAScript);
	return v;
}

const std::vector<std::regex> &function_log_regexes()
{
	// Built on the first call and kept, since compiling the patterns for each log line would be
	// slow.
	static const std::vector<std::regex> v = function_log_compiled();
	return v;
}

int logged_number(const std::string &s)
{
	// At most nine characters are converted: 999999999 fits in an int, so std::stoi can't throw
	// for range. The patterns let only digits with an optional minus through. An empty or longer
	// text gives -2, which stays apart from the -1 that a tuner line may really hold.
	return s.empty() || s.size() > 9 ? -2 : std::stoi(s);
}

// The words the lines of interest start with: most of a log is others'.
bool worth_a_look(const std::string &line)
{
	// A pattern added to the table whose lines start with another word needs that word here too.
	// Without it the parser drops the lines before trying the regex, although
	// function_pattern_matches, which skips this filter, still accepts them. "tuner" covers
	// tuner-simple as well, and "saa7134" covers saa7134_dvb.
	static const char *const starts[] = {
		"cx8802", "cx88_dvb", "saa7134",
		"tuner",  "bttv",     "simple_tuner_attach"
	};
	for (const char *s : starts)
		if (line.compare(0, strlen(s), s) == 0)
			return true;
	// A frontend line starts with the name of whichever driver registered it, so it is known by
	// its middle.
	return line.find(": DVB: registering adapter ") != std::string::npos;
}

// State carried from line to line, because some messages name no device and are understood only by
// what came before them. The lines must therefore arrive in log order.
struct FunctionLogParser {
	FunctionLog log;
	std::vector<std::string> cx8802; // cx8802's cards in turn
	size_t turn = 0; // the next of them a sub-driver probes, from 1
	std::string last_tuner;

	// The card of cx88's lines that name none: the one in turn.
	std::string cx88_card() const
	{
		// Turn counts from 1: with two cards, turn 2 gives cx8802[1]. At 0, before a probe line,
		// or past the end of the list the answer is an empty string, and the caller then drops the
		// message.
		return turn > 0 && turn <= cx8802.size() ? cx8802[turn - 1]
							 : std::string();
	}

	void line(const std::string &text, const KmsgRecord &r)
	{
		const std::vector<std::regex> &res = function_log_regexes();
		std::smatch m;

		if (!worth_a_look(text))
			return;
		// The first pattern that matches takes the line, so where two could match, their order in
		// the table decides.
		for (size_t i = 0; i < function_log_patterns.size(); i++) {
			if (!std::regex_search(text, m, res[i]))
				continue;
			take(function_log_patterns[i].role, m, r);
			return;
		}
	}

	void take(FnRole role, const std::smatch &m, const KmsgRecord &r)
	{
		// Group 1 is the device in the roles that name one. Patterns for lines without a device
		// hold an empty group "()" there, which keeps the message in group 2 for each role that
		// reads it.
		switch (role) {
		case FnRole::cx8802_probe:
			// A card found again moves to the end instead of standing twice: A, B and then A again
			// gives B, A. A duplicate would shift the turns of the cards after it.
			cx8802.erase(std::remove(cx8802.begin(), cx8802.end(),
						 m[1].str()),
				     cx8802.end());
			cx8802.push_back(m[1]);
			break;
		case FnRole::cx8802_register:
			// A sub-driver that registers goes through the cards from the first one again; the
			// list itself stays.
			turn = 0;
			break;
		case FnRole::dvb_probe:
			turn++;
			break;
		case FnRole::dvb_failed: {
			std::string card =
				m[1].length() ? m[1].str() : cx88_card();
			// A failure that can't be tied to a card is left out rather than filed under an empty
			// name.
			if (card.empty())
				break;
			LoggedDvb &d = log.dvb[card];
			d.probed = true;
			d.failure = m[2];
			d.seq = r.seq;
			break;
		}
		case FnRole::frontend: {
			std::string dev = m[1];
			// The record's own device, when it is a PCI one, is preferred to the name in the text:
			// "+pci:0000:01:00.2" without its first five characters gives 0000:01:00.2, the form
			// that the cx8802 lines use as well.
			if (r.device.rfind("+pci:", 0) == 0)
				dev = r.device.substr(5);
			LoggedDvb &d = log.dvb[dev];
			d.probed = true;
			// A frontend that registers ends an earlier failure of the card, so failure tells how
			// the latest attempt went.
			d.failure.clear();
			LoggedFrontend f;
			f.adapter = logged_number(m[2]);
			f.frontend = logged_number(m[3]);
			f.name = m[4];
			f.seq = r.seq;
			d.frontends.push_back(f);
			d.seq = r.seq;
			break;
		}
		case FnRole::tuner_found: {
			// A new value replaces the whole entry, so a type or a problem told before this line
			// does not survive it.
			LoggedTuner t;
			t.found = logged_number(m[2]);
			t.modes = m[3];
			t.seq = r.seq;
			log.tuners[m[1]] = t;
			last_tuner = m[1];
			break;
		}
		case FnRole::tuner_not_set:
			log.tuners[m[1]].not_set = true;
			break;
		case FnRole::tuner_set: {
			LoggedTuner &t = log.tuners[m[1]];
			t.type = logged_number(m[2]);
			t.name = m[3];
			// A type that was set overrides an invalid one reported earlier for the same tuner.
			t.invalid.clear();
			break;
		}
		case FnRole::tuner_invalid:
			// The message names no tuner, so it goes to the last one found; with none found yet it
			// is ignored.
			if (!last_tuner.empty()) {
				log.tuners[last_tuner].invalid = m[2];
				log.tuners[last_tuner].invalid_type =
					logged_number(m[3]);
			}
			break;
		case FnRole::driver_tuner:
		case FnRole::driver_no_tuner: {
			std::string who = m[1];
			// bttv's lines give only a card number, so "0" becomes "bttv0". A name with other
			// characters, such as saa7134[0], stays as it is, and the two drivers' cards can't
			// collide in the map.
			if (who.find_first_not_of("0123456789") ==
			    std::string::npos)
				who = "bttv" + who;
			DriverTuner &d = log.driver[who];
			d.told = true;
			d.seq = r.seq;
			if (role == FnRole::driver_tuner) {
				d.type = logged_number(m[2]);
				d.problem.clear();
			} else {
				// A type told earlier stays in d.type, while a later type line clears the problem.
				d.problem = m[2];
			}
			break;
		}
		}
	}
};

} // namespace

const std::vector<FnPattern> &function_patterns()
{
	return function_log_patterns;
}

bool function_pattern_matches(size_t i, const std::string &line)
{
	return std::regex_search(line, function_log_regexes()[i]);
}

FunctionLog parse_function_log(const std::vector<KmsgRecord> &records)
{
	// A parser for each call, so no card, turn or tuner carries over from another log.
	FunctionLogParser p;
	std::string line;

	for (const KmsgRecord &r : records) {
		// One record may hold several lines; each is matched by itself but shares the record's
		// sequence number and device.
		LineSplitter split(r.message);
		while (split.next(line))
			p.line(line, r);
	}
	return p.log;
}

} // namespace tvcards
