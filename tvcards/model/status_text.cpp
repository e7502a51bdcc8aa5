// SPDX-License-Identifier: GPL-2.0-or-later
// The status as text for people: each card's chain, one line a link, and
// the verdict.
#include "model/status.h"

#include "detect_module.h"
#include "model/status/link_type.h"
#include "shared/text.h"

namespace tvcards
{

std::string when(const FileTime &t)
{
	return t.known ? time_text(t.time) : "time not known";
}

std::string denied_text(bool denied)
{
	return denied ? " (root can tell)" : "";
}

namespace
{

const size_t column = 17;

std::string padded(const std::string &s)
{
	return s.size() >= column ? s + " "
				  : s + std::string(column - s.size(), ' ');
}

// One line of output: whatever the files and sysfs hold stays on it, and
// reaches the terminal as text.
std::string line(const std::string &text)
{
	return printable(text) + "\n";
}

// Why the status cannot be told: the links not known, or the sources
// that tell a TV card from another function.
std::string not_known_text(const Status &s)
{
	const std::vector<const LinkType *> &chain = status_chain();
	std::string why;

	for (const CardStatus &c : s.cards)
		for (size_t i = 0; i < chain.size(); i++)
			if (chain[i]->decides &&
			    c.links[i].state == LinkState::unknown)
				why += (why.empty() ? "" : "; ") + c.address +
				       "'s " + chain[i]->title +
				       " is not known";
	if (!why.empty())
		return why;
	for (const std::string &u : s.unread)
		why += (why.empty() ? "" : "; ") + u;
	return "no TV card found, but what names one cannot be read: " + why;
}

// "video", "video and sound", "video, sound and radio"
std::string listed(const std::vector<std::string> &words)
{
	return listed_words(words, "and");
}

// The fix, or the advice where the fix has no command.
std::string fix_text(const Link &l)
{
	if (!l.fix.empty())
		return " (fix: " + l.fix + ")";
	return l.advice.empty() ? "" : " (advice: " + l.advice + ")";
}

} // namespace

// What of card C works along CHAIN, as its user names it: the functions
// that work, then each that does not, with why and its fix. Where C breaks
// at a link that is no function, that link and its fix are what the user
// does first; the functions after it wait on it, and are not named as
// broken. A function the board does not have is not named at all.
std::string card_verdict(const CardStatus &c,
			 const std::vector<const LinkType *> &chain)
{
	const LinkType *at = c.broken >= 0 ? chain[(size_t)c.broken] : nullptr;
	const bool at_function = at == nullptr || at->function != nullptr;
	std::vector<std::string> works;
	std::string rest;

	for (size_t i = 0; i < chain.size(); i++) {
		const char *function = chain[i]->function;
		const Link &l = c.links[i];
		if (function == nullptr)
			continue;
		if (l.state == LinkState::ok)
			works.push_back(function);
		else if (!at_function)
			continue;
		else if (l.state == LinkState::broken)
			rest += std::string("; no ") + function + ": " +
				(l.why.empty() ? chain[i]->text(c) : l.why) +
				fix_text(l);
		else if (l.state == LinkState::unknown)
			rest += std::string("; ") + function + " not known";
	}
	if (!at_function)
		return c.address +
		       (works.empty()
				? ""
				: " works for " + listed(works) + ", but") +
		       " breaks at the " + at->title +
		       fix_text(c.links[(size_t)c.broken]);
	return c.address + " works for " +
	       (works.empty() ? "none of its functions" : listed(works)) + rest;
}

std::string status_text(const Status &s)
{
	const std::vector<const LinkType *> &chain = status_chain();
	std::string out, verdict;

	if (!s.bus_error.empty())
		return line("bus: cannot be read: " + s.bus_error) +
		       line("verdict: could not tell: the PCI bus cannot be "
			    "read (advice: " +
			    s.advice + ")");
	if (!s.names_error.empty())
		out += line("names: not shown: " + s.names_error);
	for (const CardStatus &c : s.cards) {
		out += line("card " + c.address + ", family " +
			    std::to_string(c.family) + " (" +
			    tv_families[c.family].driver + ")");
		for (size_t i = 0; i < chain.size(); i++) {
			const Link &l = c.links[i];
			out += line("  " +
				    padded(std::string(chain[i]->title) + ":") +
				    link_state_name(l.state) + ": " +
				    chain[i]->text(c));
			if (!l.fix.empty())
				out += line("  " + padded("") +
					    "fix: " + l.fix);
			if (!l.advice.empty())
				out += line("  " + padded("") +
					    "advice: " + l.advice);
		}
		verdict +=
			(verdict.empty() ? "" : "; ") + card_verdict(c, chain);
	}
	// With no card, what could not be read is said, and changes nothing.
	if (s.cards.empty())
		for (const std::string &n : s.notes)
			out += line("note: " + n);
	switch (s.verdict) {
	case Verdict::not_known:
		verdict = "could not tell: " + not_known_text(s) +
			  " (advice: " + s.advice + ")";
		break;
	case Verdict::no_card:
		verdict = "no TV card on the PCI bus";
		break;
	case Verdict::works:
	case Verdict::broken:
		break;
	}
	return out + line("verdict: " + verdict);
}

} // namespace tvcards
