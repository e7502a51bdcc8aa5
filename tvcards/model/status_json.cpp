// SPDX-License-Identifier: GPL-2.0-or-later
// The status as JSON for monitoring: the same facts as the text, with
// stable keys, identifiers as numbers and times as seconds since the epoch.
#include "model/status.h"

#include <nlohmann/json.hpp>

#include "detect_module.h"
#include "model/status/link_type.h"
#include "shared/json_text.h"

namespace tvcards
{

using nlohmann::json;

json opt_line(int line)
{
	return line ? json(line) : json(nullptr);
}

json time_json(const FileTime &t)
{
	// An unknown time is null and not 0, which would read as a moment in 1970; the cast gives a
	// JSON integer whatever type time_t is.
	return t.known ? json((long long)t.time) : json(nullptr);
}

namespace
{

const char *verdict_name(Verdict v)
{
	switch (v) {
	case Verdict::works:
		return "works";
	case Verdict::no_card:
		return "no card";
	case Verdict::not_known:
		return "not known";
	case Verdict::broken:
		break;
	}
	// The switch has no default, so a compiler can warn of a verdict added without a name here; a
	// value outside the enum also ends up as "broken".
	return "broken";
}

} // namespace

std::string status_json(const Status &s)
{
	// The chain and each card's links run in parallel: c.links[i] is the state of chain[i], so a
	// card must hold at least as many links as the chain.
	const std::vector<const LinkType *> &chain = status_chain();
	json j = { { "root", s.root },
		   { "kernel", text_or_null(s.kernel) },
		   { "kernel_error", text_or_null(s.kernel_error) },
		   { "bus_error", text_or_null(s.bus_error) },
		   { "names_error", text_or_null(s.names_error) },
		   { "unread", s.unread },
		   { "notes", s.notes },
		   { "advice", text_or_null(s.advice) } };
	json cards = json::array();

	for (const CardStatus &c : s.cards) {
		json links = json::array();
		// Each function of the card by its name, with its state.
		json functions = json::object();
		for (size_t i = 0; i < chain.size(); i++) {
			if (chain[i]->function != nullptr)
				functions[chain[i]->function] =
					link_state_name(c.links[i].state);
			// The link type makes its own object first; the keys common to every link are set
			// after it and replace one of the same name.
			json l = chain[i]->json(c);
			l["link"] = chain[i]->key;
			l["state"] = link_state_name(c.links[i].state);
			l["fix"] = text_or_null(c.links[i].fix);
			l["fix_commands"] = c.links[i].commands;
			l["advice"] = text_or_null(c.links[i].advice);
			l["kernel_commands"] = c.links[i].kernel_commands;
			l["function"] = chain[i]->function
						? json(chain[i]->function)
						: json(nullptr);
			links.push_back(l);
		}
		// A negative c.broken means that no link is broken; otherwise it is an index into the
		// chain, so 2 gives works false and the key of chain[2].
		cards.push_back(
			{ { "address", c.address },
			  { "family", c.family },
			  { "driver", tv_families[c.family].driver },
			  { "works", c.broken < 0 },
			  { "broken_link",
			    c.broken >= 0 ? json(chain[(size_t)c.broken]->key)
					  : json(nullptr) },
			  { "functions", functions },
			  { "links", links } });
	}
	j["cards"] = cards;
	j["verdict"] = verdict_name(s.verdict);
	j["exit_status"] = s.exit_status;
	return json_document(std::move(j));
}

} // namespace tvcards
