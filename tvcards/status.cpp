// SPDX-License-Identifier: GPL-2.0-or-later
#include "status.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detect_module.h"
#include "explain.h"
#include "file_io.h"
#include "listing.h"
#include "table.h"
#include "text.h"
#include "update.h"

namespace
{

// Follows a TV card from the bus to its device nodes and says which link of that chain is broken
// and how to mend it. read_status() gathers what the cards share into a System, then fills a
// CardStatus for a PCI function to which find_record() can give a family. That call has to come
// first, as the later steps depend on the family. The other find_ and read_ functions collect
// facts, and judge() turns them into states, fixes and the first broken link. The entries taken
// and the pci.ids data in System carry over from card to card.
const char *const titles[link_count] = { "bus",	       "hardware list",
					 "card table", "start script",
					 "boot jobs",  "driver",
					 "board",      "device nodes" };
const char *const keys[link_count] = { "bus",	       "hwconf",      "table",
				       "start_script", "boot_jobs",   "driver",
				       "board",	       "device_nodes" };

// What the command reads, under the root.
struct System {
	std::string prefix; // "" for /
	std::string pci_ids;
	Explanation e;
	std::vector<Alias> kernel_aliases; // the running kernel's
	std::string kernel_aliases_path;
	std::string kernel_aliases_error;
	// One flag for each entry of e.hw, so that two identical boards do not claim the same entry.
	std::vector<bool> entry_taken;
	bool ids_read = false;
	PciIds ids;
	std::string ids_error;
};

FileTime mtime_of(const std::string &path)
{
	struct stat st;
	FileTime t;

	if (stat(path.c_str(), &st) == 0) {
		t.known = true;
		t.time = st.st_mtime;
	}
	return t;
}

std::string first_line(const std::string &text)
{
	return text.substr(0, text.find('\n'));
}

HWCONFINFO entry_of(const PciFunction &fn)
{
	HWCONFINFO hw{};

	hw.vendor = fn.vendor;
	hw.device = fn.device;
	hw.subvendor = fn.subvendor;
	hw.subdevice = fn.subdevice;
	return hw;
}

std::string address_of(const PciFunction &fn)
{
	char buf[32];

	// Padded hexadecimal as sysfs names its devices, since read_driver() and read_nodes() build
	// paths from it: domain 0, bus 5, device 1, function 0 gives 0000:05:01.0.
	snprintf(buf, sizeof(buf), "%04x:%02x:%02x.%x", (unsigned)fn.domain,
		 (unsigned)fn.bus, (unsigned)fn.dev, (unsigned)fn.fn);
	return buf;
}

// The name of ID in a passwd or group file, or "".
std::string id_name(const std::string &file, unsigned id)
{
	std::string text, err, line;

	if (!read_whole_file(file, text, err))
		return "";
	LineSplitter split(text);
	while (split.next(line)) {
		// The number is the third field in both files: in root:x:0:0: the colons at 4, 6 and 8 put
		// "0" between b and c. A missing colon carries npos along to c, and the line is skipped.
		size_t a = line.find(':');
		size_t b = a == std::string::npos ? a : line.find(':', a + 1);
		size_t c = b == std::string::npos ? b : line.find(':', b + 1);
		if (c == std::string::npos)
			continue;
		if (line.substr(b + 1, c - b - 1) == std::to_string(id))
			return line.substr(0, a);
	}
	return "";
}

void find_entry(System &sys, CardStatus &c)
{
	const Explanation &e = sys.e;
	HwconfLink &h = c.hwconf;
	std::string text, err;

	h.path = e.hwconf;
	h.written = mtime_of(h.path);
	if (!e.hw_read) {
		h.error = e.hw_why;
		return;
	}
	if (read_whole_file(h.path, text, err))
		h.ours = first_line(text) == hwconf_mark;
	h.entries = e.hw.size();
	for (size_t i = 0; i < e.hw.size(); i++) {
		const HWCONFINFO &hw = e.hw[i];
		// The four identifiers must all be equal; zeros are not wildcards here. A taken entry is
		// passed over, so with two identical boards the first gets the earlier entry and the
		// second the later one.
		if (sys.entry_taken[i] || hw.vendor != c.fn.vendor ||
		    hw.device != c.fn.device ||
		    hw.subvendor != c.fn.subvendor ||
		    hw.subdevice != c.fn.subdevice)
			continue;
		sys.entry_taken[i] = true;
		h.found = true;
		h.entry = i + 1;
		if (e.lines_known)
			h.line = e.walk.entries[i].line;
		return;
	}
}

const PciIds *pci_ids(System &sys)
{
	SourceError err;

	if (!sys.ids_read) {
		// Set before the read, so that a file that failed is not read again for the next card; its
		// error stays in ids_error.
		sys.ids_read = true;
		if (!read_pci_ids_file(sys.pci_ids, sys.ids, err))
			sys.ids_error = source_error_text(err);
	}
	return sys.ids_error.empty() ? &sys.ids : nullptr;
}

bool same_key(const TVSETFILEINFO &a, const TVSETFILEINFO &b)
{
	return a.vendor == b.vendor && a.device == b.device &&
	       a.subvendor == b.subvendor && a.subdevice == b.subdevice;
}

// Which source of tvcards update gave the record: the administrator's
// listing, which wins there, or an alias of an installed kernel (the
// shipped list where there is none) with its pci.ids line.
void find_origin(System &sys, int family, TableLink &t)
{
	const TVSETFILEINFO &r = t.rec;
	std::vector<TVSETFILEINFO> cards;
	std::vector<std::string> kernels, lists, notes;
	std::vector<int> lines;
	std::vector<Alias> aliases;
	SourceError err;

	// The local listing is looked at first and ends the search on a match. One that cannot be read
	// leaves its error in t, and the kernels' lists are still tried.
	if (!read_local_cards(local_listing(sys.prefix, family), cards, lines,
			      notes, err)) {
		t.source_error = source_error_text(err);
	} else {
		for (size_t i = 0; i < cards.size(); i++) {
			if (!same_key(cards[i], r))
				continue;
			t.origin = Origin::local;
			t.from = local_listing(sys.prefix, family);
			t.from_line = lines[i];
			return;
		}
	}
	if (!installed_kernels(sys.prefix + "/lib/modules", {}, kernels, err))
		t.source_error = source_error_text(err);
	for (const std::string &k : kernels)
		lists.push_back(sys.prefix + "/lib/modules/" + k +
				"/modules.alias");
	if (kernels.empty())
		lists.push_back(sys.prefix + shipped_aliases);
	t.origin = Origin::update_gone;
	for (const std::string &list : lists) {
		// An alias with the record's own subsystem pair beats one with zeros for both, wherever
		// they stand in the list; among equals the first is kept. The pointers go into aliases, so
		// they must not be used once the next list is read.
		const Alias *exact = nullptr, *chip = nullptr;
		if (!read_alias_file(list, aliases, err)) {
			t.source_error = source_error_text(err);
			continue;
		}
		for (const Alias &a : aliases) {
			if (a.family != family || a.vendor != r.vendor ||
			    a.device != r.device)
				continue;
			if (a.subvendor == r.subvendor &&
			    a.subdevice == r.subdevice && exact == nullptr)
				exact = &a;
			if (a.subvendor == 0 && a.subdevice == 0 &&
			    chip == nullptr)
				chip = &a;
		}
		const Alias *a = exact ? exact : chip;
		if (a == nullptr)
			continue;
		const PciIds *ids = pci_ids(sys);
		// Filled in before ids is tested, so that an unreadable pci.ids costs just the line number
		// there.
		t.origin = Origin::update;
		t.from = list;
		t.from_line = a->line;
		t.alias = alias_text(*a);
		t.pci_ids = sys.pci_ids;
		if (ids == nullptr) {
			t.source_error = sys.ids_error;
			return;
		}
		PciPair chip_ids(r.vendor, r.device);
		auto line = ids->device_lines.find(chip_ids);
		auto board = ids->board_lines.find(
			{ chip_ids, PciPair(r.subvendor, r.subdevice) });
		if (board != ids->board_lines.end())
			t.pci_ids_line = board->second;
		else if (line != ids->device_lines.end())
			t.pci_ids_line = line->second;
		return;
	}
}

void find_record(System &sys, CardStatus &c)
{
	const HWCONFINFO hw = entry_of(c.fn);
	TableLink &t = c.table;
	std::string bytes, err;
	CardTable table;

	// The first family whose table meets the card, as tvdetect tries
	// them; in it the record that gives all four identifiers if one does,
	// which says more about the board than the chip's.
	for (const FamilyResult &f : sys.e.families) {
		for (size_t r = 0; r < f.records.size(); r++) {
			enum id_comparison how =
				compare_ids(&f.records[r], &hw);
			if (how != IDS_TWO_EQUAL && how != IDS_FOUR_EQUAL)
				continue;
			// A match on two identifiers holds its place until one on four turns up, and the first
			// match on four stays. With records 3 and 5 matching on two and record 7 on four,
			// t.record goes from 3 to 7.
			if (t.record != 0 && (t.four || how != IDS_FOUR_EQUAL))
				continue;
			c.family = f.index;
			t.record = r + 1;
			t.rec = f.records[r];
			t.four = how == IDS_FOUR_EQUAL;
			t.table = f.table;
		}
		if (t.record != 0)
			break;
	}
	for (const Alias &a : sys.kernel_aliases) {
		if (!alias_binds(a, c.fn.vendor, c.fn.device, c.fn.subvendor,
				 c.fn.subdevice))
			continue;
		// Without a record in a table, the first alias of the running kernel that binds the card
		// decides the family; aliases of other families are then ignored.
		if (c.family < 0)
			c.family = a.family;
		if (a.family != c.family || !t.kernel_alias.empty())
			continue;
		t.kernel_alias = alias_text(a);
		t.kernel_aliases = sys.kernel_aliases_path;
		t.kernel_alias_line = a.line;
	}
	if (c.family < 0)
		return;
	if (t.record == 0) {
		const FamilyResult &f = sys.e.families[(size_t)c.family];
		t.table = f.table;
		if (f.state != TableState::read)
			t.table_error = f.why;
		return;
	}
	if (!read_whole_file(t.table, bytes, err) ||
	    !split_table(bytes, table)) {
		t.origin = Origin::other;
		t.source_error = t.table + ": " + err;
		return;
	}
	t.header = field_text(table.head.info, sizeof(table.head.info));
	// rfind with position 0 tests for the mark as a prefix. Without it find_origin() is not asked,
	// since it knows just the sources of tvcards update.
	if (t.header.rfind(update_mark, 0) != 0) {
		t.origin = Origin::other;
		return;
	}
	find_origin(sys, c.family, t);
}

// The rule of the boot's helper: it runs the start script only when the
// script is a plain file and it and its directory are root's and writable
// by nobody else.
std::string unsafe_reason(const std::string &path)
{
	const std::string dir = path.substr(0, path.rfind('/'));
	struct stat st;
	char buf[64];

	// The directory comes first: whoever can write to it can replace the script, whatever the
	// script's own mode is.
	for (const std::string &p : { dir, path }) {
		if (lstat(p.c_str(), &st) != 0)
			return p + ": " + strerror(errno);
		if (p == path && S_ISLNK(st.st_mode))
			return "it is a symbolic link";
		if (p == path && !S_ISREG(st.st_mode))
			return "it is not a plain file";
		if (st.st_uid != 0)
			return (p == path ? std::string("it") : p) +
			       " is owned by uid " + std::to_string(st.st_uid);
		// 022 is write permission for group and others: 0775 & 022 gives 020, a reason to refuse,
		// while 0755 gives 0.
		if (st.st_mode & 022) {
			snprintf(buf, sizeof(buf), "%04o",
				 (unsigned)(st.st_mode & 07777));
			return (p == path ? std::string("it") : p) +
			       " is writable by others than root (mode " + buf +
			       ")";
		}
	}
	return "";
}

void read_script(const System &sys, ScriptLink &s)
{
	const Explanation &e = sys.e;
	struct stat st;

	s.path = sys.prefix + start_script;
	s.picked = e.picked;
	if (e.picked >= 0)
		s.now = e.script.text;
	// lstat looks at a symbolic link itself, so a link counts as existing but not as plain, even
	// when it points nowhere. A script that is not there is not kept as an error.
	if (lstat(s.path.c_str(), &st) != 0) {
		if (errno != ENOENT)
			s.error = strerror(errno);
		return;
	}
	s.exists = true;
	s.plain = S_ISREG(st.st_mode);
	s.written = mtime_of(s.path);
	s.unsafe = unsafe_reason(s.path);
	if (!read_whole_file(s.path, s.text, s.error))
		return;
	s.current = e.picked >= 0 && s.text == s.now;
}

void read_driver(const System &sys, CardStatus &c)
{
	DriverLink &d = c.driver;
	const std::string dev =
		sys.prefix + "/sys/bus/pci/devices/" + c.address;
	struct stat st;
	char target[4096];
	ssize_t n;

	d.module = tv_families[c.family].driver;
	d.loaded = stat((sys.prefix + "/sys/module/" + d.module).c_str(),
			&st) == 0 &&
		   S_ISDIR(st.st_mode);
	n = readlink((dev + "/driver").c_str(), target, sizeof(target) - 1);
	if (n > 0) {
		// readlink adds no terminating null, so the length it gave bounds the string. The last
		// part of the link is the driver: ../../../../bus/pci/drivers/saa7134 gives saa7134.
		std::string link(target, (size_t)n);
		d.bound = link.substr(link.rfind('/') + 1);
	} else if (errno != ENOENT) {
		// ENOENT is left out: a card that no driver has taken has no such link, and bound stays
		// empty.
		d.bound_error = strerror(errno);
	}
	d.aliases = sys.kernel_aliases_path;
	d.aliases_error = sys.kernel_aliases_error;
	for (const Alias &a : sys.kernel_aliases) {
		if (a.family != c.family)
			continue;
		// Taken before the push_back below, the size is the index that this alias is about to get.
		// Later aliases that bind the card too do not replace the first.
		if (d.binding_alias < 0 &&
		    alias_binds(a, c.fn.vendor, c.fn.device, c.fn.subvendor,
				c.fn.subdevice))
			d.binding_alias = (int)d.module_aliases.size();
		d.module_aliases.push_back(a);
	}
}

void read_nodes(const System &sys, CardStatus &c)
{
	NodesLink &l = c.nodes;
	struct dirent **names;
	int n;

	l.dir = sys.prefix + "/sys/bus/pci/devices/" + c.address +
		"/video4linux";
	n = scandir(l.dir.c_str(), &names, nullptr, alphasort);
	if (n < 0) {
		// A missing directory leaves the list empty without an error, and judge() calls that
		// broken; another failure makes the link unknown.
		if (errno != ENOENT)
			l.error = strerror(errno);
		return;
	}
	for (int i = 0; i < n; i++) {
		if (names[i]->d_name[0] != '.') {
			DeviceNode node;
			node.name = names[i]->d_name;
			l.nodes.push_back(node);
		}
		free(names[i]);
	}
	free(names);
	for (DeviceNode &node : l.nodes) {
		struct stat st;
		// The path is kept without the prefix, so that a fix names it as the system itself does;
		// the prefix is added just for stat.
		node.path = "/dev/" + node.name;
		if (stat((sys.prefix + node.path).c_str(), &st) != 0) {
			node.error = strerror(errno);
			continue;
		}
		node.chardev = S_ISCHR(st.st_mode);
		node.mode = st.st_mode;
		node.uid = st.st_uid;
		node.gid = st.st_gid;
		node.owner = id_name(sys.prefix + "/etc/passwd", st.st_uid);
		node.group = id_name(sys.prefix + "/etc/group", st.st_gid);
	}
}

// Each link's state, and what to do about a broken one. The fixes name
// the system's own paths, to be run on it.
void judge(CardStatus &c)
{
	const std::string module = c.driver.module;
	const std::string addr = c.address;
	Link *l = c.links;
	char ids[16];

	snprintf(ids, sizeof(ids), "%04x %04x", (unsigned)c.fn.vendor,
		 (unsigned)c.fn.device);
	l[link_bus].state = LinkState::ok;

	const HwconfLink &h = c.hwconf;
	if (h.found) {
		l[link_hwconf].state = LinkState::ok;
	} else {
		l[link_hwconf].state = LinkState::broken;
		l[link_hwconf].fix =
			h.error.empty() && !h.ours
				? "run the hardware probe that wrote it, or "
				  "tvcards hwconf -o /etc/sysconfig/hwconf "
				  "--force"
				: "tvcards hwconf -o /etc/sysconfig/hwconf";
	}

	const TableLink &t = c.table;
	l[link_table].state = t.record != 0 ? LinkState::ok : LinkState::broken;
	if (t.record == 0)
		l[link_table].fix = "tvcards update";

	const ScriptLink &s = c.script;
	const char *detect = "/usr/lib/tvdetect/boot-detect (tvdetect, then "
			     "the script), or reboot";
	// Broken unless the tests below find it good. A script that is not a plain file has to be
	// removed before anything else helps; a wrong owner or mode comes next, and a missing or
	// outdated script is just made again.
	l[link_script].state = LinkState::broken;
	if (s.exists && s.unsafe.empty() && s.error.empty() && s.current)
		l[link_script].state = LinkState::ok;
	else if (s.exists && !s.plain)
		l[link_script].fix =
			"rm /etc/rc.d/tv.sh, then " + std::string(detect);
	else if (s.exists && !s.unsafe.empty())
		l[link_script].fix = "chown root:root /etc/rc.d "
				     "/etc/rc.d/tv.sh; chmod go-w /etc/rc.d "
				     "/etc/rc.d/tv.sh";
	else
		l[link_script].fix = detect;

	const JobsLink &j = c.jobs;
	l[link_jobs].state = j.known ? LinkState::ok : LinkState::unknown;
	for (const UnitState &u : j.units) {
		// tvdetect.service is the one unit that has to be active. Another may be idle, as long as
		// it is found, has not failed and has an empty or successful result.
		bool bad = u.load_state == "not-found" ||
			   u.active_state == "failed" ||
			   (!u.result.empty() && u.result != "success") ||
			   (u.name == "tvdetect.service" &&
			    u.active_state != "active");
		if (!u.error.empty()) {
			l[link_jobs].state = LinkState::unknown;
			continue;
		}
		if (!bad || l[link_jobs].state == LinkState::broken)
			continue;
		l[link_jobs].state = LinkState::broken;
		l[link_jobs].fix = u.load_state == "not-found"
					   ? "systemctl enable " + u.name
					   : "journalctl -b -u " + u.name;
	}

	const DriverLink &d = c.driver;
	// The steps are collected in the order they are to be run: load the module, free the card from
	// another driver, then have the module take it. With the module loaded, a card held by another
	// driver and named by no alias gets unbind and then new_id.
	std::vector<std::string> steps;
	if (!d.loaded)
		steps.push_back("modprobe " + module);
	if (!d.bound.empty() && d.bound != module)
		steps.push_back("echo " + addr + " >/sys/bus/pci/drivers/" +
				d.bound + "/unbind");
	// A driver takes a board that its aliases name when it is loaded or
	// the board is free; new_id teaches it one they do not name.
	if (d.bound != module && d.binding_alias < 0)
		steps.push_back(std::string("echo ") + ids +
				" >/sys/bus/pci/drivers/" + module + "/new_id");
	else if (!d.bound.empty() && d.bound != module)
		steps.push_back("echo " + addr + " >/sys/bus/pci/drivers/" +
				module + "/bind");
	else if (d.loaded && d.bound.empty())
		steps.push_back("dmesg | grep " + module +
				" (the driver did not take the card)");
	std::string fix;
	for (const std::string &step : steps)
		fix += (fix.empty() ? "" : "; ") + step;
	l[link_driver].state = LinkState::broken;
	l[link_driver].fix = fix;
	if (!d.bound_error.empty()) {
		l[link_driver].state = LinkState::unknown;
		l[link_driver].fix.clear();
	} else if (d.loaded && d.bound == module) {
		l[link_driver].state = LinkState::ok;
		l[link_driver].fix.clear();
	}

	judge_board(c.board, l[link_board]);

	const NodesLink &n = c.nodes;
	l[link_nodes].state = LinkState::ok;
	if (!n.error.empty()) {
		l[link_nodes].state = LinkState::unknown;
	} else if (n.nodes.empty()) {
		// Which fix fits depends on the driver link, so that one has to be judged before this.
		l[link_nodes].state = LinkState::broken;
		l[link_nodes].fix =
			l[link_driver].state == LinkState::ok
				? "dmesg | grep " + module +
					  " (the driver made no device)"
				: "bind " + module +
					  " to the card first (the driver "
					  "link)";
	}
	for (const DeviceNode &node : n.nodes) {
		if (node.chardev && node.error.empty())
			continue;
		// A node that exists but is not a character device has to be removed first; one that stat
		// failed on gets just the trigger. The first bad node decides the fix.
		l[link_nodes].state = LinkState::broken;
		l[link_nodes].fix =
			(node.error.empty() ? "rm " + node.path + "; "
					    : std::string()) +
			"udevadm trigger "
			"--subsystem-match=video4linux";
		break;
	}

	// The links stand in the order of the chain, so the lowest broken one is kept, as later ones
	// may be broken because of it. An unknown link does not count as broken.
	for (int i = 0; i < link_count && c.broken < 0; i++)
		if (l[i].state == LinkState::broken)
			c.broken = i;
}

} // namespace

const char *state_name(LinkState state)
{
	switch (state) {
	case LinkState::ok:
		return "ok";
	case LinkState::broken:
		return "broken";
	case LinkState::unknown:
		break;
	}
	return "not known";
}

const char *link_title(int link)
{
	return titles[link];
}

const char *link_key(int link)
{
	return keys[link];
}

std::string time_text(time_t t)
{
	struct tm tm;
	char buf[64];

	if (localtime_r(&t, &tm) == nullptr ||
	    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm) == 0)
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

	// 0400 moves right by one bit per letter, so mode 020660 gives crw-rw----. The set-user-ID,
	// set-group-ID and sticky bits are not shown.
	for (int i = 0; i < 9; i++)
		s += (mode & (0400u >> i)) ? rwx[i] : '-';
	return s;
}

Status read_status(const StatusSources &src)
{
	Status s;
	System sys;
	std::string root = src.root, release, err;
	std::vector<PciFunction> fns;
	SourceError aerr;

	// /mnt/ becomes /mnt, while / keeps its one slash. The prefix for / is empty, so that joined
	// paths do not start with two slashes.
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	s.root = root;
	sys.prefix = root == "/" ? "" : root;
	sys.pci_ids = src.pci_ids;

	if (read_whole_file(sys.prefix + "/proc/sys/kernel/osrelease", release,
			    err)) {
		s.kernel = first_line(release);
		sys.kernel_aliases_path = sys.prefix + "/lib/modules/" +
					  s.kernel + "/modules.alias";
		if (!read_alias_file(sys.kernel_aliases_path,
				     sys.kernel_aliases, aerr))
			sys.kernel_aliases_error = source_error_text(aerr);
	} else {
		s.kernel_error =
			sys.prefix + "/proc/sys/kernel/osrelease: " + err;
		sys.kernel_aliases_error = s.kernel_error;
	}

	if (!read_pci_bus(sys.prefix + "/sys", fns, s.bus_error)) {
		s.verdict = Verdict::broken;
		s.exit_status = 1;
		return s;
	}
	sys.e = explain(root);
	// Without a hardware list tvdetect reads no table; the card's record
	// is looked for all the same.
	if (sys.e.families.empty()) {
		// Pushed in family order, since find_record() indexes families by family number.
		for (int i = 0; i < INFILE_NUM; i++)
			sys.e.families.push_back(
				read_family(sys.prefix, i, sys.e.hw));
		release_lists();
	}
	sys.entry_taken.assign(sys.e.hw.size(), false);
	const JobsLink jobs = read_boot_jobs(src.ask_systemd);
	// Under another root its log is a plain file of the same records.
	const KmsgRead log = read_kmsg(sys.prefix + "/dev/kmsg", root != "/");

	for (const PciFunction &fn : fns) {
		CardStatus c;
		c.fn = fn;
		c.address = address_of(fn);
		find_record(sys, c);
		// A function that neither a table nor an alias of the running kernel knows is left out
		// here; read_driver() uses the family as an array index and must not see a negative one.
		if (c.family < 0)
			continue;
		find_entry(sys, c);
		read_script(sys, c.script);
		c.jobs = jobs;
		read_driver(sys, c);
		c.board = read_board(sys.prefix, log,
				     parse_board_log(log.records, c.family), fn,
				     c.address, c.family,
				     c.driver.bound == c.driver.module);
		read_nodes(sys, c);
		judge(c);
		s.cards.push_back(c);
	}
	// Without a card the verdict is no_card and the exit status 0. One broken link on one card is
	// enough for broken and 1, while links that are just unknown still leave the verdict at works.
	s.verdict = s.cards.empty() ? Verdict::no_card : Verdict::works;
	for (const CardStatus &c : s.cards)
		if (c.broken >= 0)
			s.verdict = Verdict::broken;
	s.exit_status = s.verdict == Verdict::broken ? 1 : 0;
	return s;
}
