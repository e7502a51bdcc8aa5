// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/script.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "detect_module.h"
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

// The rule of the boot's helper: it runs the start script only when the
// script is a plain file and it and its directory are root's and writable
// by nobody else. Why P (the script, or with DIR its directory) breaks it;
// "" when it does not.
std::string unsafe_reason(const std::string &p, bool dir)
{
	// A reason about the directory has to name it, as read_script also stores it as the reason for
	// the script; for the script "it" is enough.
	const std::string it = dir ? p : std::string("it");
	struct stat st;
	char buf[64];

	// The false keeps a link at the end of the path from being followed; without it the test for a
	// symbolic link could never be true.
	if (root_stat(p, st, false) != 0)
		return p + ": " + strerror(errno);
	// Comes before the plain file test, which a link would fail too, with a less exact reason.
	if (!dir && S_ISLNK(st.st_mode))
		return "it is a symbolic link";
	if (!dir && !S_ISREG(st.st_mode))
		return "it is not a plain file";
	if (st.st_uid != 0)
		return it + " is owned by uid " + std::to_string(st.st_uid);
	// 022 is the write bit of the group and of others: mode 0664 leaves 020 and breaks the rule,
	// 0755 leaves 0 and keeps it.
	if (st.st_mode & 022) {
		// The mask drops the file type bits, so the text shows 0664 and not 100664.
		snprintf(buf, sizeof(buf), "%04o",
			 (unsigned)(st.st_mode & 07777));
		return it + " is writable by others than root (mode " + buf +
		       ")";
	}
	return "";
}

void read_script(const System &sys, ScriptLink &s)
{
	const Explanation &e = sys.e;
	struct stat st;

	s.path = sys.prefix + start_script;
	// A negative number means that no family is picked; now then stays "" and current false.
	s.picked = e.picked;
	if (e.picked >= 0)
		s.now = e.script.text;
	if (root_stat(s.path, st, false) != 0) {
		// A missing script is no error: exists stays false and error "", which script_text reports
		// as missing.
		if (errno != ENOENT)
			s.error = strerror(errno);
		return;
	}
	s.exists = true;
	s.plain = S_ISREG(st.st_mode);
	s.directory = S_ISDIR(st.st_mode);
	s.written = mtime_of(s.path);
	s.unsafe_dir = unsafe_reason(s.path.substr(0, s.path.rfind('/')), true);
	// The directory's reason goes first and hides the script's own, so an empty unsafe means that
	// both keep the rule.
	s.unsafe = !s.unsafe_dir.empty() ? s.unsafe_dir
					 : unsafe_reason(s.path, false);
	if (Error e = read_whole_file(s.path, s.text)) {
		s.error = e.message;
		s.denied = denied(s.path);
		return;
	}
	// Reached only after a full read, so current also implies that the script exists, that error
	// is empty and that a family is picked. The texts must match byte for byte.
	s.current = e.picked >= 0 && s.text == s.now;
}

// The script is one for the whole system: read with the first card.
void read_script_link(System &sys, CardStatus &c)
{
	if (!sys.script_read) {
		sys.script_read = true;
		read_script(sys, sys.script);
		// What tvdetect would write depends on the hardware list and on the families' tables, so
		// one of them unread for lack of permission is enough to leave it unknown.
		sys.script.now_denied = !sys.e.hw_read && denied(sys.e.hwconf);
		for (const FamilyResult &f : sys.e.families)
			sys.script.now_denied = sys.script.now_denied ||
						(f.state != TableState::read &&
						 denied(f.table));
	}
	// Each card gets its own copy, so the judge and text functions need only the card.
	c.script = sys.script;
}

const char boot_detect[] = TVDETECT_HELPER_DIR "/boot-detect";
const char detect_tail[] = " (tvdetect, then the script; or reboot)";
// Under another root tvdetect runs inside it, where its paths are; the
// script is for that system's next boot, which runs it.
const char root_detect_tail[] =
	" (tvdetect there; its next boot runs the script)";

void judge_script(const CardStatus &c, Link &l)
{
	const ScriptLink &s = c.script;
	const std::string dir = fix_path(c, TVDETECT_START_SCRIPT_DIR),
			  path = fix_path(c, TVDETECT_START_SCRIPT);
	std::vector<std::string> cmds;

	// The boot must run the script and its text must be the one tvdetect would write now; either
	// alone is not enough.
	if (s.exists && s.unsafe.empty() && s.error.empty() && s.current) {
		l.state = LinkState::ok;
		return;
	}
	// A script that is missing or that the boot refuses is broken whatever tvdetect would write,
	// so now_denied counts only for one that exists and would run.
	if (s.denied || (s.now_denied && s.exists && s.unsafe.empty())) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	// The directory's commands come first in the list, and the cases below add theirs after them.
	if (!s.unsafe_dir.empty())
		cmds = { "chown root:root " + dir, "chmod go-w " + dir };
	if (s.directory) {
		// tvdetect cannot rename its script over a directory, so this has to go before tvdetect
		// runs.
		cmds.push_back("rm -r " + path);
	} else if (s.plain && s.current) {
		// The text is right here, and the test for ok has failed, so only owner or mode is wrong.
		// No new detection is needed.
		cmds.push_back("chown root:root " + path);
		cmds.push_back("chmod go-w " + path);
		set_fix(l, cmds);
		return;
	}
	// Running tvdetect would change nothing here, so the user gets advice and no command.
	if (s.picked < 0) {
		set_advice(l, "first the links above: tvdetect picks no "
			      "family now, and leaves the script as it is");
		return;
	}
	// tvdetect renames a new script over whatever is there, a link too,
	// but a directory.
	if (!c.root.empty()) {
		cmds.push_back(inside(c, "tvdetect"));
		set_fix(l, cmds, "", root_detect_tail);
		return;
	}
	cmds.push_back(boot_detect);
	set_fix(l, cmds, "", detect_tail);
}

std::string script_text(const CardStatus &c)
{
	const ScriptLink &s = c.script;
	std::string out = s.path;
	std::string now = s.picked >= 0 ? "tvdetect would write " +
						  quote_bytes(s.now) + " now"
					: "tvdetect would write none now";

	// The order matters: a directory also fails to read, and its own message has to come before
	// the general one for errors.
	if (!s.exists && s.error.empty())
		return out + " is missing; " + now;
	if (s.directory)
		return out + " is a directory, which tvdetect cannot replace";
	if (!s.error.empty()) {
		out += " cannot be read: " + s.error + denied_text(s.denied);
		if (!s.unsafe.empty())
			out += "; the boot does not run it: " + s.unsafe;
		return out;
	}
	out += " " + quote_bytes(s.text) + " of " + when(s.written) + ": ";
	// Without the text tvdetect would write, neither "stale" nor "current" can be claimed, so this
	// returns before both.
	if (s.now_denied && s.unsafe.empty())
		return out + "whether tvdetect would write it now is not known "
			     "(root can tell); the boot runs it";
	if (s.current)
		out += "what tvdetect would write now";
	else
		out += "stale, " + now +
		       " (the tables or the hardware list changed after the "
		       "last detection)";
	if (!s.unsafe.empty())
		return out + "; the boot does not run it: " + s.unsafe;
	out += "; the boot runs it";
	// One script serves all the cards, so a current one may load another card's driver. current
	// implies a picked family, so the index into tv_families is not negative.
	if (s.current && s.picked != c.family)
		out += ", and it loads " +
		       std::string(tv_families[s.picked].driver) + " (family " +
		       std::to_string(s.picked) + ", which tvdetect picks " +
		       "first), not " + tv_families[c.family].driver;
	return out;
}

json script_json(const CardStatus &c)
{
	const ScriptLink &s = c.script;

	// Null keeps "not known" apart from an empty text. boot_runs_it tests exists as well, since
	// unsafe is also "" for a missing script.
	return { { "path", s.path },
		 { "exists", s.exists },
		 { "directory", s.directory },
		 { "error", text_or_null(s.error) },
		 { "root_can_tell", s.denied },
		 { "text",
		   s.exists && s.error.empty() ? json(s.text) : json(nullptr) },
		 { "written", time_json(s.written) },
		 { "family_now",
		   s.picked >= 0 ? json(s.picked) : json(nullptr) },
		 { "text_now", s.picked >= 0 ? json(s.now) : json(nullptr) },
		 { "current", s.current },
		 { "boot_runs_it", s.exists && s.unsafe.empty() },
		 { "not_run_because", text_or_null(s.unsafe) } };
}

} // namespace

const LinkType script_link = { "start_script",	 "start script", true,
			       read_script_link, judge_script,	 script_text,
			       script_json,	 nullptr };

} // namespace tvcards
