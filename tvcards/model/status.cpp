// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "detect_module.h"
#include "model/explain.h"
#include "model/pcinames.h"
#include "model/status/link_type.h"
#include "model/status/system.h"
#include "model/update.h"
#include "shared/exitcodes.h"
#include "shared/file_io.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

std::string address_of(const PciFunction &fn)
{
	char buf[32];

	snprintf(buf, sizeof(buf), "%04x:%02x:%02x.%x", (unsigned)fn.domain,
		 (unsigned)fn.bus, (unsigned)fn.dev, (unsigned)fn.fn);
	return buf;
}

// What is kept from another user, root reads.
const char as_root[] = "run tvcards status as root, who can read it";

// What to do where the bus under PREFIX cannot be read.
std::string bus_advice(const std::string &prefix)
{
	const std::string devices = prefix + "/sys/bus/pci/devices";
	struct stat st;

	if (denied(devices))
		return as_root;
	if (root_stat(devices, st) == 0 || errno != ENOENT)
		return "mend what the bus line says, then run it again";
	if (prefix.empty())
		return "mount sysfs at /sys (mount -t sysfs sysfs /sys)";
	return "bind the running system's sysfs at " +
	       shell_word(prefix + "/sys") + " (mount --rbind /sys " +
	       shell_word(prefix + "/sys") + ")";
}

// Whether sysfs under PREFIX has its buses but no PCI bus among them.
bool lacks_pci_bus(const std::string &prefix)
{
	struct stat st;

	if (root_stat(prefix + "/sys/bus", st) != 0 || !S_ISDIR(st.st_mode))
		return false;
	return root_stat(prefix + "/sys/bus/pci", st) != 0 && errno == ENOENT;
}

// Each link's state, and what to do about a broken one. The fixes act on
// the system status was asked about: under another root, its files.
void judge(CardStatus &c)
{
	const std::vector<const LinkType *> &chain = status_chain();

	c.links.assign(chain.size(), Link());
	for (size_t i = 0; i < chain.size(); i++) {
		chain[i]->judge(c, c.links[i]);
		advise_kernel_side(c, c.links[i]);
		if (c.broken < 0 && c.links[i].state == LinkState::broken)
			c.broken = (int)i;
	}
}

} // namespace

const std::vector<const LinkType *> &status_chain()
{
	// The chain, in order: a link is read and judged after those before
	// it, and the first broken one is where the card breaks. Built on
	// first use, so that a card made before main() has its links too.
	static const std::vector<const LinkType *> chain = {
		&bus_link,   &hwconf_link, &table_link, &script_link,
		&jobs_link,  &driver_link, &board_link, &nodes_link,
		&sound_link, &dvb_link,	   &tuner_link, &remote_link,
		&radio_link,
	};

	return chain;
}

size_t link_count()
{
	return status_chain().size();
}

size_t link_index(const LinkType &t)
{
	const std::vector<const LinkType *> &chain = status_chain();
	size_t i = 0;

	while (i < chain.size() && chain[i] != &t)
		i++;
	return i;
}

const char *link_state_name(LinkState state)
{
	switch (state) {
	case LinkState::ok:
		return "ok";
	case LinkState::broken:
		return "broken";
	case LinkState::absent:
		return "not present";
	case LinkState::unknown:
		break;
	}
	return "not known";
}

std::string time_text(time_t t, const char *format)
{
	struct tm tm;
	char buf[64];

	if (localtime_r(&t, &tm) == nullptr ||
	    strftime(buf, sizeof(buf), format, &tm) == 0)
		return std::to_string((long long)t);
	return buf;
}

std::string mode_text(unsigned mode)
{
	std::string s = S_ISCHR(mode)	 ? "c"
			: S_ISBLK(mode)	 ? "b"
			: S_ISDIR(mode)	 ? "d"
			: S_ISLNK(mode)	 ? "l"
			: S_ISFIFO(mode) ? "p"
			: S_ISSOCK(mode) ? "s"
					 : "-";
	const char *rwx = "rwxrwxrwx";

	for (int i = 0; i < 9; i++)
		s += (mode & (0400u >> i)) ? rwx[i] : '-';
	return s;
}

Error read_status(const StatusSources &src, Status &s)
{
	System sys;
	std::string root = src.root, release;
	std::vector<PciFunction> fns;

	s = Status();
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	s.root = root;
	sys.prefix = root == "/" ? "" : root;
	sys.pci_ids = src.pci_ids;

	if (Error e = read_whole_file(sys.prefix + "/proc/sys/kernel/osrelease",
				      release)) {
		s.kernel_error = e.text();
		sys.kernel_aliases_error = s.kernel_error;
	} else {
		s.kernel = first_line(release);
		sys.kernel_aliases_path = sys.prefix + "/lib/modules/" +
					  s.kernel + "/modules.alias";
		if (Error a = read_alias_file(sys.kernel_aliases_path,
					      sys.kernel_aliases,
					      sys.kernel_class_lines))
			sys.kernel_aliases_error = a.text();
	}

	if (!s.kernel.empty()) {
		std::string builtin;
		if (!read_whole_file(sys.prefix + "/lib/modules/" + s.kernel +
					     "/modules.builtin",
				     builtin)) {
			LineSplitter split(builtin);
			std::string line;
			while (split.next(line)) {
				std::string m =
					line.substr(line.rfind('/') + 1);
				if (m.size() > 3 &&
				    m.compare(m.size() - 3, 3, ".ko") == 0)
					sys.built_in.push_back(
						m.substr(0, m.size() - 3));
			}
		}
	}

	// A sysfs without a PCI bus is a machine without one (some virtual
	// machines and boards): no TV card is there.
	if (lacks_pci_bus(sys.prefix)) {
		s.notes.push_back(sys.prefix + "/sys/bus has no pci: the "
					       "system has no PCI bus");
		return Error();
	}
	if (Error e = read_pci_bus(sys.prefix + "/sys", fns)) {
		s.bus_error = e.text();
		s.verdict = Verdict::not_known;
		s.exit_status = TVCARDS_EXIT_NOT_KNOWN;
		s.advice = bus_advice(sys.prefix);
		return Error();
	}
	if (Error e = explain(root, sys.e))
		return e;
	// Without a hardware list tvdetect reads no table; the card's record
	// is looked for all the same.
	if (sys.e.families.empty()) {
		for (int i = 0; i < INFILE_NUM; i++) {
			FamilyResult f;
			Error e = read_family(sys.prefix, i, sys.e.hw, f);
			if (e) {
				release_lists();
				return e;
			}
			sys.e.families.push_back(f);
		}
		release_lists();
	}
	// What tells a TV card from any other function: the tables, the
	// running kernel's aliases (the shipped list's where those cannot be
	// read) and the drivers bound. Of what cannot be read, only what is
	// kept from this user could name a card that the system loads a
	// driver for; the rest is a note.
	auto unread = [&s](const std::string &path, const std::string &why) {
		(denied(path) ? s.unread : s.notes).push_back(why);
	};
	auto class_notes = [&s](const std::string &path,
				const std::vector<int> &lines) {
		for (int n : lines)
			s.notes.push_back(path + " line " + std::to_string(n) +
					  ": left out: the PCI alias names a "
					  "class, which a card record cannot "
					  "express");
	};
	if (!s.kernel_error.empty())
		unread(sys.prefix + "/proc/sys/kernel/osrelease",
		       s.kernel_error);
	else if (!sys.kernel_aliases_error.empty())
		unread(sys.kernel_aliases_path, sys.kernel_aliases_error);
	class_notes(sys.kernel_aliases_path, sys.kernel_class_lines);
	if (!sys.kernel_aliases_error.empty()) {
		const std::string shipped = sys.prefix + shipped_aliases;
		const AliasList &l = alias_list(sys, shipped);
		if (!l.error.empty())
			unread(shipped, l.error);
		class_notes(shipped, l.class_lines);
	}
	for (const FamilyResult &f : sys.e.families)
		if (f.state != TableState::read)
			unread(f.table, f.table + ": " + f.why);
	sys.entry_taken.assign(sys.e.hw.size(), false);
	sys.jobs = read_boot_jobs(src.ask_systemd);
	// Under another root its log is a plain file of the same records.
	sys.boards = read_board_sources(sys.prefix, s.kernel, root != "/");

	const std::vector<const LinkType *> &chain = status_chain();
	bool broken = false, unknown = false;
	// The fixes name the root as a path that works from any directory.
	std::string fix_root = sys.prefix;
	if (!fix_root.empty() && fix_root[0] != '/') {
		char cwd[4096];
		if (getcwd(cwd, sizeof(cwd)) != nullptr)
			fix_root = path_in(cwd, fix_root);
	}
	for (const PciFunction &fn : fns) {
		CardStatus c;
		c.fn = fn;
		c.address = address_of(fn);
		c.root = fix_root;
		c.kernel = s.kernel;
		find_record(sys, c);
		if (c.family < 0)
			continue;
		for (const LinkType *l : chain)
			if (l->read != nullptr)
				l->read(sys, c);
		judge(c);
		broken = broken || c.broken >= 0;
		for (size_t i = 0; i < chain.size(); i++)
			unknown = unknown ||
				  (chain[i]->decides &&
				   c.links[i].state == LinkState::unknown);
		s.cards.push_back(std::move(c));
	}
	if (broken)
		s.verdict = Verdict::broken;
	else if (unknown || (s.cards.empty() && !s.unread.empty()))
		s.verdict = Verdict::not_known;
	else
		s.verdict = s.cards.empty() ? Verdict::no_card : Verdict::works;
	s.exit_status = s.verdict == Verdict::broken ? 1
			: s.verdict == Verdict::not_known
				? TVCARDS_EXIT_NOT_KNOWN
				: 0;
	if (s.verdict == Verdict::not_known)
		s.advice = geteuid() != 0 ? as_root
					  : "read what the lines above say "
					    "cannot be read, then run it again";
	s.names_error = pci_names_error();
	return Error();
}

} // namespace tvcards
