// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/tuner.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "detect_module.h"
#include "model/card_lists.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "shared/file_io.h"
#include "shared/json_text.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// The tuner clients on the I2C buses of the card's function FN.
bool read_clients(System &sys, const std::string &fn, TunerLink &l)
{
	// Walks two levels of sysfs: the function's i2c-N directories, then the clients in each. The
	// first directory that cannot be read ends the walk with l.error set; clients found before it
	// stay in l.clients.
	const std::string dir = sys.prefix + "/sys/bus/pci/devices/" + fn;
	const std::vector<std::string> *entries;

	if (!function_entries(sys, fn, entries, l.error))
		return false;
	for (const std::string &bus : *entries) {
		if (bus.rfind("i2c-", 0) != 0)
			continue;
		std::vector<std::string> clients;
		// Clients are named by bus number and address: for i2c-3 the prefix is "3-", which 3-0061
		// meets and the bus directory's other entries do not.
		const std::string number = bus.substr(4) + "-";
		std::string bus_dir = dir;
		bus_dir += "/";
		bus_dir += bus;
		if (!dir_entries(bus_dir, number.c_str(), clients, l.error))
			return false;
		for (const std::string &name : clients) {
			std::string at = bus_dir;
			at += "/";
			at += name;
			std::string text;
			// The name must be exactly "tuner", so other chips on the bus are passed over, as is a
			// client whose name cannot be read. first_line takes off the newline that sysfs puts
			// after it.
			if (read_whole_file(at + "/name", text) ||
			    first_line(text) != "tuner")
				continue;
			TunerClient t;
			t.name = name;
			const std::string target =
				root_resolve(at + "/driver", true);
			struct stat st;
			// The driver link is there only while a driver is bound, so without it t.driver stays
			// empty. The last part of the link's target is the driver's name.
			if (root_stat(at + "/driver", st) == 0)
				t.driver = target.substr(target.rfind('/') + 1);
			l.clients.push_back(t);
		}
	}
	return true;
}

// "-1,-1,63" -> the entry at INDEX, "" where there is none.
std::string entry(const std::string &values, size_t index)
{
	size_t start = 0;

	for (size_t i = 0; i < index; i++) {
		start = values.find(',', start);
		if (start == std::string::npos)
			return "";
		start++;
	}
	// For index 2 of "-1,-1,63" start goes 0, 3, 6. No comma follows, so find gives npos and the
	// count reaches past the end, which substr cuts to "63".
	return values.substr(start, values.find(',', start) - start);
}

// Gives -2 for an empty string, one longer than six characters or one with other characters in it.
// The length limit keeps the number well inside an int. -2 lies below the -1 that a tuner= list
// may hold, so callers can tell the two apart.
int type_of(const std::string &s)
{
	if (s.empty() || s.size() > 6 ||
	    s.find_first_not_of("-0123456789") != std::string::npos)
		return -2;
	return std::stoi(s);
}

// A number that the tuner list has no name for does not count, so what passes here can be given to
// tuner_name without a null check.
bool real_tuner(int type)
{
	return type != tuner_unset && type != tuner_absent &&
	       tuner_name(type) != nullptr;
}

// The tuner of the board chosen (CHOSEN), then those of the driver's
// boards closest to the card's names, ranked as the board link ranks
// boards; none the same as FAILED.
std::vector<TunerChoice> rank_tuners(int family, int chosen,
				     const std::string &wanted, int failed)
{
	std::vector<BoardChoice> boards;
	std::vector<TunerChoice> v;
	// Takes a card's tuner unless it is not real, is the one that failed or is in v already. With
	// 63 failed, boards giving 5, 63, 5, 38 leave 5 and 38. A card not in the list counts as
	// tuner_unset and returns early, so l is not null at the push.
	auto add = [&v, failed, family](int card) {
		const ListedBoard *l = listed_board(family, card);
		const int t = l ? l->tuner : tuner_unset;
		if (!real_tuner(t) || t == failed ||
		    std::any_of(v.begin(), v.end(), [t](const TunerChoice &c) {
			    return c.type == t;
		    }))
			return;
		v.push_back({ t, tuner_name(t), card, l->name });
	};

	// The chosen board goes first, whatever its name; judge_tuner words its advice by whether the
	// first choice comes from that board.
	add(chosen);
	for (const ListedBoard &b : family_boards(family))
		boards.push_back({ b.card, b.name, "", 0 });
	for (const BoardChoice &b : rank_boards(boards, wanted, 10))
		add(b.card);
	// Cut only now, after duplicates are gone, so that the three left are different tuners.
	if (v.size() > 3)
		v.resize(3);
	return v;
}

// Needs the board link read first: module, parameter, instance and chosen card all come from
// c.board. It gathers the I2C clients, sets the log's lines against them, and settles on one
// problem, from which stale and ranked follow.
void read_tuner(System &sys, CardStatus &c)
{
	TunerLink &l = c.tuner;
	const BoardLink &b = c.board;
	const LoggedBoard &g = b.logged;

	l.module = b.param_module;
	l.param = b.tuner_param;
	l.index = instance_index(g.instance);
	// Without the parameter file the list is empty, and tuner_option then writes -1 for the other
	// instances.
	if (read_whole_file(sys.prefix + b.params + "/tuner", l.values))
		l.values.clear();
	// With no board chosen, board_tuner keeps its initial value and generic is left alone.
	if (g.chosen) {
		const ListedBoard *lb = listed_board(c.family, g.card);
		l.board_tuner = lb ? lb->tuner : tuner_unset;
		l.generic = g.card == 0;
	}
	const FunctionLog &log = function_log(sys);
	// The tuner's bus may belong to any function of the slot, so all are walked. On an error the
	// log is not looked at, and judge_tuner gives unknown.
	for (const std::string &fn : card_functions(sys, c.address))
		if (!read_clients(sys, fn, l))
			return;
	for (TunerClient &t : l.clients) {
		auto it = log.tuners.find(t.name);
		// A line with a lower seq than the board's own is from before this probe of the card and
		// is left out.
		if (it != log.tuners.end() && it->second.seq >= g.seq)
			t.logged = it->second;
		// The first client with a problem decides. For one client, a type that was refused comes
		// before a type not set, as it names the number to avoid.
		if (l.problem.empty() && !t.logged.invalid.empty()) {
			l.problem = "tuner-simple " + t.name + ": " +
				    t.logged.invalid;
			l.problem_type = t.logged.invalid_type;
		} else if (l.problem.empty() && t.logged.not_set) {
			l.problem = "tuner " + t.name + ": tuner type not set";
			l.problem_type = tuner_unset;
		}
	}
	auto it = log.driver.find(g.instance);
	if (it != log.driver.end() && it->second.seq >= g.seq)
		l.driver = it->second;
	// The driver's own complaint counts only where no client had one. "tuner absent" is no problem
	// for a board that the list says has no tuner.
	if (l.problem.empty() && !l.driver.problem.empty() &&
	    !(l.driver.problem == "tuner absent" &&
	      l.board_tuner == tuner_absent)) {
		l.problem = g.instance + ": " + l.driver.problem;
		l.problem_type = l.driver.problem == "tuner absent"
					 ? tuner_absent
					 : tuner_unset;
	}
	// What the log tells is of the probe before: the tuner= now given
	// names another tuner, which the driver takes when it is loaded
	// again.
	const int now = type_of(l.param);
	// If the log refused 90 and tuner= now gives 38, a tuner with a name, the problem is stale. If
	// tuner= still gives 90, or only -1, it stands.
	l.stale =
		!l.problem.empty() && real_tuner(now) && now != l.problem_type;
	l.wanted = b.wanted;
	if (!l.problem.empty())
		l.ranked = rank_tuners(c.family, g.chosen ? g.card : -1,
				       b.wanted, l.problem_type);
}

// tuner= for every instance up to the card's, the card's set to TYPE.
std::string tuner_option(const CardStatus &c, int type)
{
	const TunerLink &t = c.tuner;
	std::string values, v;

	// Without first_line the last entry would carry the file's newline, and type_of would refuse
	// it.
	values = first_line(c.tuner.values);
	// For values "5", index 2 and type 38 this makes "5,-1,38": entry 0 is kept, the missing entry
	// 1 becomes -1 and the card's own is replaced. The gaps must be filled because the module
	// takes the entries by position.
	for (size_t i = 0; i <= t.index; i++) {
		std::string e = entry(values, i);
		if (type_of(e) < -1)
			e = "-1";
		v += (i ? "," : "") + (i == t.index ? std::to_string(type) : e);
	}
	return v;
}

// The order of the tests matters. A read error or a generic board is unknown whatever the log
// says; then a problem that is not stale is broken; only after that does a bound client make the
// link ok.
void judge_tuner(const CardStatus &c, Link &l)
{
	const TunerLink &t = c.tuner;
	bool bound = false;

	for (const TunerClient &cl : t.clients)
		bound = bound || cl.driver == "tuner";
	if (!t.error.empty() || t.generic) {
		l.state = LinkState::unknown;
		return;
	}
	if (!t.problem.empty() && !t.stale) {
		l.state = LinkState::broken;
		l.why = t.problem_type == tuner_unset
				? "the driver has no tuner type for the card"
				: "the driver does not know tuner " +
					  std::to_string(t.problem_type);
		// No candidate to put in a command, so the advice is in words. The entry is counted from 1
		// there: index 0 is entry 1.
		if (t.ranked.empty()) {
			l.advice =
				("choose the card's tuner by its number "
				 "(neither its board nor those of " +
				 t.module +
				 " named like the card give one) "
				 "and give it as entry " +
				 std::to_string(t.index + 1) +
				 " of the tuner option of " + t.module +
				 " in " + fix_path(c, modprobe_file) +
				 then_run(c) + "rmmod" +
				 shell_words(c.board.remove) +
				 " && modprobe -a" + shell_words(c.board.load));
			return;
		}
		const TunerChoice &first = t.ranked[0];
		const std::string line = "options " + t.module + " tuner=" +
					 tuner_option(c, first.type);
		std::string tail =
			"tuner " + std::to_string(first.type) + " " +
			quote_bytes(first.name) +
			" is that of card=" + std::to_string(first.card) + " " +
			quote_bytes(first.board) +
			(first.card == c.board.logged.card
				 ? ", the board chosen"
				 : ", the board closest to " +
					   quote_bytes(t.wanted));
		// The other candidates follow in rank order, the second after "; then " and the third
		// after a comma.
		for (size_t i = 1; i < t.ranked.size(); i++)
			tail += (i == 1 ? "; then " : ", ") +
				std::to_string(t.ranked[i].type) + " " +
				quote_bytes(t.ranked[i].name) +
				" of card=" + std::to_string(t.ranked[i].card);
		// The option is written before the modules are reloaded, since modprobe reads modprobe.d
		// only when it loads a module.
		set_kernel_fix(c, l,
			       { "printf '%s\\n' " + shell_word(line) + " >>" +
				 fix_path(c, modprobe_file) },
			       { "rmmod" + shell_words(c.board.remove),
				 "modprobe -a" + shell_words(c.board.load) });
		l.advice = tail;
		return;
	}
	if (bound) {
		l.state = LinkState::ok;
		return;
	}
	// Absent needs both: a board listed without a tuner and no client on its buses. A client with
	// no driver bound leaves it unknown, and so does a stale problem without a bound client.
	l.state = t.board_tuner == tuner_absent && t.clients.empty()
			  ? LinkState::absent
			  : LinkState::unknown;
}

std::string type_text(int type)
{
	const char *name = tuner_name(type);
	return std::to_string(type) +
	       (name ? " " + quote_bytes(name) : std::string());
}

std::string tuner_text(const CardStatus &c)
{
	const TunerLink &t = c.tuner;
	std::string s;

	// After a read error the fields below were not all filled, so the error stands alone.
	if (!t.error.empty())
		return t.error;
	if (t.generic)
		s = "the board is the driver's generic one: its tuner is not "
		    "known";
	else if (t.board_tuner == -2)
		s = "no board chosen";
	else if (t.board_tuner == tuner_unset)
		s = "the board list gives the board no tuner type";
	else
		s = "the board's tuner: " + type_text(t.board_tuner);
	s += "; " + t.module + " tuner=" +
	     (t.param.empty() ? std::string("not known")
			      : quote_bytes(t.param));
	if (t.driver.told)
		s += "; the driver: " +
		     (t.driver.problem.empty()
			      ? "tuner type " + type_text(t.driver.type)
			      : quote_bytes(t.driver.problem));
	if (t.clients.empty())
		s += "; no tuner on the card's I2C buses";
	for (const TunerClient &cl : t.clients) {
		s += "; I2C " + quote_bytes(cl.name) +
		     (cl.driver.empty()
			      ? ", no driver bound"
			      : " bound to " + quote_bytes(cl.driver));
		// A negative type means that the log gave none for this client.
		if (cl.logged.type >= 0)
			s += ", type " + std::to_string(cl.logged.type) + " " +
			     quote_bytes(cl.logged.name);
	}
	if (!t.problem.empty())
		s += "; the log: " + quote_bytes(t.problem) +
		     (t.stale ? " (before tuner=" + quote_bytes(t.param) +
					" was given)"
			      : std::string());
	return s;
}

json tuner_json(const CardStatus &c)
{
	const TunerLink &t = c.tuner;
	json clients = json::array(), ranked = json::array();

	for (const TunerClient &cl : t.clients)
		clients.push_back(
			{ { "name", cl.name },
			  { "driver", text_or_null(cl.driver) },
			  { "type", cl.logged.type >= 0 ? json(cl.logged.type)
							: json(nullptr) },
			  { "type_name", text_or_null(cl.logged.name) } });
	for (const TunerChoice &r : t.ranked)
		ranked.push_back({ { "tuner", r.type },
				   { "name", r.name },
				   { "card", r.card },
				   { "board", r.board } });
	// board_tuner is null only below -1, the case of no board chosen. driver_type is null also
	// when the driver spoke but reported a problem, which then names no type.
	return { { "module", t.module },
		 { "parameter", text_or_null(t.param) },
		 { "board_tuner",
		   t.board_tuner >= -1 ? json(t.board_tuner) : json(nullptr) },
		 { "error", text_or_null(t.error) },
		 { "clients", clients },
		 { "driver_type", t.driver.told && t.driver.problem.empty()
					  ? json(t.driver.type)
					  : json(nullptr) },
		 { "problem", text_or_null(t.problem) },
		 { "problem_stale", t.stale },
		 { "candidates", ranked } };
}

} // namespace

const LinkType tuner_link = { "tuner",	  "tuner",     false,
			      read_tuner, judge_tuner, tuner_text,
			      tuner_json, nullptr,     "tuner" };

} // namespace tvcards
