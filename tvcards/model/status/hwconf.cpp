// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/hwconf.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "detect_module.h"
#include "model/hwconf.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "shared/file_io.h"
#include "shared/json_text.h"
#include "shared/marks.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// Finds the card's entry in the hardware list, decides whether the link holds, and words the
// result as text and JSON. find_entry fills CardStatus::hwconf from the list already loaded in
// sys.e, and the other functions work from that member, so it must run first. Cards are matched to
// entries one at a time, and sys.entry_taken, shared between them, keeps two cards from claiming
// the same entry.
void find_entry(System &sys, CardStatus &c)
{
	const Explanation &e = sys.e;
	HwconfLink &h = c.hwconf;

	h.path = e.hwconf;
	h.written = mtime_of(h.path);
	h.remove = remover(h.path);
	if (!e.hw_read) {
		struct stat st;
		h.error = e.hw_why;
		h.denied = denied(h.path);
		// The parent directory is looked at only after the read failed, and only ENOENT counts, so
		// mkdir is offered for a directory that is absent and not for one that cannot be reached.
		h.dir_missing = root_stat(h.path.substr(0, h.path.rfind('/')),
					  st) != 0 &&
				errno == ENOENT;
		return;
	}
	h.ours = e.hw_first_line == hwconf_mark;
	h.entries = e.hw.size();
	// The card's identifiers compared with each entry as tvdetect
	// compares a record with one; an entry that gives all four equal wins
	// over one that gives vendor and device only.
	TVSETFILEINFO card{};
	card.vendor = c.fn.vendor;
	card.device = c.fn.device;
	card.subvendor = c.fn.subvendor;
	card.subdevice = c.fn.subdevice;
	// The list's size stands for no match yet. With entry 1 equal in two identifiers and entry 2
	// in four, best goes to 0, then 1, and the loop ends; h.entry becomes 2.
	size_t best = e.hw.size();
	for (size_t i = 0; i < e.hw.size(); i++) {
		const enum id_comparison how = compare_ids(&card, &e.hw[i]);
		if (sys.entry_taken[i] ||
		    (how != IDS_TWO_EQUAL && how != IDS_FOUR_EQUAL))
			continue;
		if (best == e.hw.size() || (how == IDS_FOUR_EQUAL && !h.four)) {
			best = i;
			h.four = how == IDS_FOUR_EQUAL;
		}
		if (h.four)
			break;
	}
	if (best == e.hw.size())
		return;
	// Two identical cards thus get two entries; where the list has only one, the second card is
	// left without.
	sys.entry_taken[best] = true;
	h.found = true;
	h.entry = best + 1;
	if (e.lines_known)
		h.line = e.walk.entries[best].line;
}

void judge_hwconf(const CardStatus &c, Link &l)
{
	const HwconfLink &h = c.hwconf;
	const std::string hwconf = fix_path(c, TVDETECT_HWCONF);
	// Under another root, from the bus status read there.
	const std::string write =
		(c.root.empty()
			 ? "tvcards hwconf -o "
			 : "tvcards hwconf --sysfs " +
				   shell_word(c.root + "/sys") + " -o ") +
		hwconf;

	if (h.found) {
		l.state = LinkState::ok;
		return;
	}
	// A refused read does not prove the entry missing, so no fix is offered.
	if (h.denied) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	// The order matters: what is no plain file must go before a list can be written. A failed read
	// leaves ours false too, so error is tested before --force is chosen.
	if (!h.remove.empty())
		set_fix(l, { h.remove + " " + hwconf, write });
	else if (h.error.empty() && !h.ours)
		set_fix(l, { write + " --force" },
			"run the hardware probe that wrote it, or ");
	else if (h.dir_missing)
		set_fix(l, { "mkdir -p " + fix_path(c, TVDETECT_HWCONF_DIR),
			     write });
	else
		set_fix(l, { write });
}

std::string hwconf_link_text(const CardStatus &c)
{
	const HwconfLink &h = c.hwconf;
	std::string s = h.path;

	if (!h.error.empty())
		return s + " cannot be read: " + h.error +
		       denied_text(h.denied);
	if (h.found) {
		s += " entry " + std::to_string(h.entry);
		if (h.line)
			s += " (line " + std::to_string(h.line) + ")";
		return s + ", " +
		       (h.four ? "four identifiers equal"
			       : "vendor and device equal") +
		       ", written " + when(h.written);
	}
	return s + " lacks it (" + plural(h.entries, "entry", "entries") +
	       ", written " + when(h.written) + (h.ours ? " by tvcards" : "") +
	       ": the list may predate the card)";
}

json hwconf_json(const CardStatus &c)
{
	const HwconfLink &h = c.hwconf;

	// The entry and comparison are null where nothing was found, so that 0 is not taken for an
	// entry's number.
	return { { "path", h.path },
		 { "error", text_or_null(h.error) },
		 { "written", time_json(h.written) },
		 { "written_by_tvcards", h.ours },
		 { "entries", h.entries },
		 { "found", h.found },
		 { "entry", h.found ? json(h.entry) : json(nullptr) },
		 { "line", opt_line(h.line) },
		 { "comparison",
		   h.found ? json(h.four ? "four" : "two") : json(nullptr) },
		 { "root_can_tell", h.denied } };
}

} // namespace

const LinkType hwconf_link = { "hwconf",    "hardware list", true,
			       find_entry,  judge_hwconf,    hwconf_link_text,
			       hwconf_json, nullptr };

} // namespace tvcards
