// SPDX-License-Identifier: GPL-2.0-or-later
// The DVB and tuner patterns' samples read back into what the links use,
// and the drivers' board and tuner lists, by name, in the modules that hold
// them.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "kmsg_formats.h"
#include "model/card_lists.h"
#include "model/function_log.h"

using namespace tvcards;

namespace
{

bool holds(const std::vector<std::string> &strings, const std::string &want)
{
	// The compiler may keep a string as the tail of a longer one.
	for (const std::string &s : strings)
		if (s.size() >= want.size() &&
		    s.compare(s.size() - want.size(), want.size(), want) == 0)
			return true;
	return false;
}

// Each name of LIST in MODULE.
int names_in(const ModuleStrings &modules, const char *module,
	     const std::vector<const char *> &names, const char *what)
{
	auto m = modules.find(module);
	size_t missing = 0;
	std::string first;

	if (m == modules.end()) {
		printf("FAIL %s: no such module given\n", module);
		return 1;
	}
	for (const char *n : names)
		if (*n && !holds(m->second, n)) {
			missing++;
			if (first.empty())
				first = n;
		}
	printf("%s %-12s %zu %s, %zu not in the module%s%s%s\n",
	       missing ? "FAIL" : "ok  ", module, names.size(), what, missing,
	       first.empty() ? "" : " (\"", first.c_str(),
	       first.empty() ? "" : "\" first)");
	return missing ? 1 : 0;
}

std::vector<const char *> board_names(const std::vector<ListedBoard> &list)
{
	std::vector<const char *> v;
	v.reserve(list.size());
	for (const ListedBoard &b : list)
		v.push_back(b.name);
	return v;
}

} // namespace

// The samples' lines in turn, as a log: a cx88 card taken by cx88-dvb
// whose frontend failed, a saa7134 card whose frontend registered, and
// the tuner lines of a client whose type was not known.
int read_back_functions(const std::vector<std::string> &printed)
{
	const std::vector<FnPattern> &p = function_patterns();
	std::string log;

	for (size_t i = 0; i < p.size(); i++)
		log += record(i, printed[i]);
	FunctionLog f = parse_function_log(parse_kmsg(log));
	const LoggedDvb &cx = f.dvb["0000:01:00.2"];
	const LoggedTuner &t = f.tuners["1-0061"];
	bool ok = cx.probed && cx.frontends.size() == 1 &&
		  cx.frontends[0].name == "Conexant CX22702 DVB-T" &&
		  f.dvb["saa7134[0]"].failure ==
			  "frontend initialization failed" &&
		  t.found == -1 && t.modes == " Radio TV" && t.not_set &&
		  t.type == 63 &&
		  t.invalid == "invalid tuner type: 200 (max: 92)" &&
		  f.driver["bttv0"].problem == "tuner type unset" &&
		  f.driver["saa7134[0]"].problem ==
			  "Can't determine tuner type 117 from EEPROM";
	printf("%s functions read back: %zu DVB cards, %zu tuners, %zu "
	       "drivers' tuner lines\n",
	       ok ? "ok  " : "FAIL", f.dvb.size(), f.tuners.size(),
	       f.driver.size());
	return ok ? 0 : 1;
}

int card_lists_in(const ModuleStrings &modules)
{
	int bad = 0;

	bad |= names_in(modules, "bttv", board_names(bttv_boards), "boards");
	bad |= names_in(modules, "cx88xx", board_names(cx88_boards), "boards");
	bad |= names_in(modules, "saa7134", board_names(saa7134_boards),
			"boards");
	std::vector<const char *> tuners;
	tuners.reserve(tuner_types.size());
	for (const TunerType &t : tuner_types)
		tuners.push_back(t.name);
	bad |= names_in(modules, "tuner-types", tuners, "tuner types");
	return bad;
}
