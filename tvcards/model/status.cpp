// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "detect_module.h"
#include "model/explain.h"
#include "model/listing.h"
#include "model/pcinames.h"
#include "model/table.h"
#include "model/update.h"
#include "shared/exitcodes.h"
#include "shared/file_io.h"
#include "shared/marks.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

const char *const titles[link_count] = { "bus",	       "hardware list",
					 "card table", "start script",
					 "boot jobs",  "driver",
					 "board",      "device nodes" };
const char *const link_keys[link_count] = { "bus",	 "hwconf",
					    "table",	 "start_script",
					    "boot_jobs", "driver",
					    "board",	 "device_nodes" };

// An alias list as read once for the whole run.
struct AliasList {
	std::vector<Alias> aliases;
	std::string error;
};

// An administrator's listing, read once.
struct LocalCards {
	bool read = false;
	std::vector<TVSETFILEINFO> cards;
	std::vector<int> lines;
	std::string error;
};

// What the command reads, under the root. Each source is read once,
// whatever the number of cards.
struct System {
	std::string prefix; // "" for /
	std::string pci_ids;
	std::string kernel;
	Explanation e;
	std::vector<Alias> kernel_aliases; // the running kernel's
	std::string kernel_aliases_path;
	std::string kernel_aliases_error;
	std::vector<std::string> built_in; // the running kernel's modules
	std::vector<bool> entry_taken;
	bool ids_read = false;
	PciIds ids;
	std::string ids_error;
	std::map<std::string, AliasList> alias_lists;
	bool kernels_read = false;
	std::vector<std::string> kernels;
	std::string kernels_error;
	LocalCards local[INFILE_NUM];
	bool script_read = false;
	ScriptLink script;
};

// How to take away what is at PATH when it is there and no plain file,
// which a new file is not renamed over; "" for nothing to take away.
std::string remover(const std::string &path)
{
	struct stat st;

	if (root_stat(path, st, false) != 0 || S_ISREG(st.st_mode))
		return "";
	return S_ISDIR(st.st_mode) ? "rm -r" : "rm";
}

// Whether reading PATH fails for want of permission: as another user than
// root, a piece that only root may read is not known rather than broken.
bool denied(const std::string &path)
{
	int fd = root_open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);

	if (fd >= 0) {
		close(fd);
		return false;
	}
	return errno == EACCES || errno == EPERM;
}

const AliasList &alias_list(System &sys, const std::string &path)
{
	auto it = sys.alias_lists.find(path);

	if (it != sys.alias_lists.end())
		return it->second;
	AliasList &l = sys.alias_lists[path];
	if (Error e = read_alias_file(path, l.aliases))
		l.error = e.text();
	return l;
}

const LocalCards &local_cards(System &sys, int family)
{
	LocalCards &l = sys.local[family];
	std::vector<std::string> notes;

	if (l.read)
		return l;
	l.read = true;
	if (Error e = read_local_cards(local_listing(sys.prefix, family),
				       l.cards, l.lines, notes))
		l.error = e.text();
	return l;
}

// The alias lists tvcards update reads: every installed kernel's, or the
// shipped one where none is installed.
std::vector<std::string> update_lists(System &sys)
{
	std::vector<std::string> lists;

	if (!sys.kernels_read) {
		sys.kernels_read = true;
		if (Error e = installed_kernels(sys.prefix + "/lib/modules", {},
						sys.kernels))
			sys.kernels_error = e.text();
	}
	for (const std::string &k : sys.kernels)
		lists.push_back(sys.prefix + "/lib/modules/" + k +
				"/modules.alias");
	if (sys.kernels.empty())
		lists.push_back(sys.prefix + shipped_aliases);
	return lists;
}

FileTime mtime_of(const std::string &path)
{
	struct stat st;
	FileTime t;

	if (root_stat(path, st) == 0) {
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

	snprintf(buf, sizeof(buf), "%04x:%02x:%02x.%x", (unsigned)fn.domain,
		 (unsigned)fn.bus, (unsigned)fn.dev, (unsigned)fn.fn);
	return buf;
}

// The name of ID in a passwd or group file, or "".
std::string id_name(const std::string &file, unsigned id)
{
	std::string text, line;

	if (read_whole_file(file, text))
		return "";
	LineSplitter split(text);
	while (split.next(line)) {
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
	std::string text;

	h.path = e.hwconf;
	h.written = mtime_of(h.path);
	h.remove = remover(h.path);
	if (!e.hw_read) {
		struct stat st;
		h.error = e.hw_why;
		h.denied = denied(h.path);
		h.dir_missing = root_stat(h.path.substr(0, h.path.rfind('/')),
					  st) != 0 &&
				errno == ENOENT;
		return;
	}
	if (!read_whole_file(h.path, text))
		h.ours = first_line(text) == hwconf_mark;
	h.entries = e.hw.size();
	// The card's identifiers compared with each entry as tvdetect
	// compares a record with one; an entry that gives all four equal wins
	// over one that gives vendor and device only.
	TVSETFILEINFO card{};
	card.vendor = c.fn.vendor;
	card.device = c.fn.device;
	card.subvendor = c.fn.subvendor;
	card.subdevice = c.fn.subdevice;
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
	sys.entry_taken[best] = true;
	h.found = true;
	h.entry = best + 1;
	if (e.lines_known)
		h.line = e.walk.entries[best].line;
}

const PciIds *pci_ids(System &sys)
{

	if (!sys.ids_read) {
		sys.ids_read = true;
		if (Error e = read_pci_ids_file(sys.pci_ids, sys.ids))
			sys.ids_error = e.text();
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
	const LocalCards &local = local_cards(sys, family);

	if (!local.error.empty()) {
		t.source_error = local.error;
	} else {
		for (size_t i = 0; i < local.cards.size(); i++) {
			if (!same_key(local.cards[i], r))
				continue;
			t.origin = Origin::local;
			t.from = local_listing(sys.prefix, family);
			t.from_line = local.lines[i];
			return;
		}
	}
	const std::vector<std::string> lists = update_lists(sys);
	if (!sys.kernels_error.empty())
		t.source_error = sys.kernels_error;
	t.origin = Origin::update_gone;
	for (const std::string &list : lists) {
		const Alias *exact = nullptr, *chip = nullptr;
		const AliasList &l = alias_list(sys, list);
		if (!l.error.empty()) {
			t.source_error = l.error;
			continue;
		}
		for (const Alias &a : l.aliases) {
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

// The card as a line of its family's listing, named as pci.ids names its
// board (or its chip).
std::string listing_line_of(const PciFunction &fn)
{
	TVSETFILEINFO r{};
	std::string name = pci_subsystem_name(fn.vendor, fn.device,
					      fn.subvendor, fn.subdevice);
	std::string line;

	if (name.empty())
		name = pci_device_name(fn.vendor, fn.device);
	if (name.empty())
		name = "TV card";
	r.vendor = fn.vendor;
	r.device = fn.device;
	r.subvendor = fn.subvendor;
	r.subdevice = fn.subdevice;
	strncpy(r.cardname, name.c_str(), sizeof(r.cardname) - 1);
	line = card_line(r);
	while (!line.empty() && line.back() == '\n')
		line.pop_back();
	return line;
}

// No table holds the card: what tvcards update would do about it. It
// writes the family's table unless the one there is not its own, or is
// its own changed by hand; the table it makes holds the card when the
// administrator's listing or an alias it reads names the card.
void plan_table(System &sys, CardStatus &c)
{
	TableLink &t = c.table;
	HWCONFINFO hw = entry_of(c.fn);
	std::string bytes;
	CardTable table;
	bool marked, sealed;

	t.listing_line = listing_line_of(c.fn);
	t.remove = remover(t.table);
	// A file too short to be a table is no one's: update writes it.
	if (!read_whole_file(t.table, bytes) && split_table(bytes, table)) {
		update_made(bytes, marked, sealed);
		t.update_writes = sealed;
	}
	for (const TVSETFILEINFO &r : local_cards(sys, c.family).cards)
		t.update_adds = t.update_adds || record_meets_entry(&r, &hw);
	for (const std::string &list : update_lists(sys))
		for (const Alias &a : alias_list(sys, list).aliases)
			t.update_adds =
				t.update_adds ||
				(a.family == c.family &&
				 alias_binds(a, c.fn.vendor, c.fn.device,
					     c.fn.subvendor, c.fn.subdevice));
}

void find_record(System &sys, CardStatus &c)
{
	const HWCONFINFO hw = entry_of(c.fn);
	TableLink &t = c.table;
	std::string bytes;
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
		if (c.family < 0)
			c.family = a.family;
		if (a.family != c.family || !t.kernel_alias.empty())
			continue;
		t.kernel_alias = alias_text(a);
		t.kernel_aliases = sys.kernel_aliases_path;
		t.kernel_alias_line = a.line;
	}
	// A function bound to one of the drivers is that driver's card,
	// whatever the tables and the aliases say.
	for (int i = 0; i < INFILE_NUM && c.family < 0; i++)
		if (c.fn.driver == tv_families[i].driver)
			c.family = i;
	if (c.family < 0)
		return;
	if (t.record == 0) {
		const FamilyResult &f = sys.e.families[(size_t)c.family];
		t.table = f.table;
		if (f.state != TableState::read) {
			t.table_error = f.why;
			t.denied = denied(f.table);
		}
		plan_table(sys, c);
		return;
	}
	Error unread = read_whole_file(t.table, bytes);
	if (unread || !split_table(bytes, table)) {
		t.origin = Origin::other;
		t.source_error = t.table + ": " + unread.message;
		return;
	}
	t.header = field_text(table.head.info, sizeof(table.head.info));
	if (t.header.rfind(update_mark, 0) != 0) {
		t.origin = Origin::other;
		return;
	}
	find_origin(sys, c.family, t);
}

// The rule of the boot's helper: it runs the start script only when the
// script is a plain file and it and its directory are root's and writable
// by nobody else. Why P (the script, or with DIR its directory) breaks it;
// "" when it does not.
std::string unsafe_reason(const std::string &p, bool dir)
{
	const std::string it = dir ? p : std::string("it");
	struct stat st;
	char buf[64];

	if (root_stat(p, st, false) != 0)
		return p + ": " + strerror(errno);
	if (!dir && S_ISLNK(st.st_mode))
		return "it is a symbolic link";
	if (!dir && !S_ISREG(st.st_mode))
		return "it is not a plain file";
	if (st.st_uid != 0)
		return it + " is owned by uid " + std::to_string(st.st_uid);
	if (st.st_mode & 022) {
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
	s.picked = e.picked;
	if (e.picked >= 0)
		s.now = e.script.text;
	if (root_stat(s.path, st, false) != 0) {
		if (errno != ENOENT)
			s.error = strerror(errno);
		return;
	}
	s.exists = true;
	s.plain = S_ISREG(st.st_mode);
	s.directory = S_ISDIR(st.st_mode);
	s.written = mtime_of(s.path);
	s.unsafe_dir = unsafe_reason(s.path.substr(0, s.path.rfind('/')), true);
	s.unsafe = !s.unsafe_dir.empty() ? s.unsafe_dir
					 : unsafe_reason(s.path, false);
	if (Error e = read_whole_file(s.path, s.text)) {
		s.error = e.message;
		s.denied = denied(s.path);
		return;
	}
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
	for (const std::string &m : sys.built_in)
		d.built_in = d.built_in || m == d.module;
	d.loaded =
		d.built_in ||
		(root_stat(sys.prefix + "/sys/module/" + d.module, st) == 0 &&
		 S_ISDIR(st.st_mode));
	n = readlink(root_resolve(dev + "/driver", false).c_str(), target,
		     sizeof(target) - 1);
	if (n > 0) {
		std::string link(target, (size_t)n);
		d.bound = link.substr(link.rfind('/') + 1);
	} else if (errno != ENOENT) {
		d.bound_error = strerror(errno);
	}
	d.aliases = sys.kernel_aliases_path;
	d.aliases_error = sys.kernel_aliases_error;
	for (const Alias &a : sys.kernel_aliases) {
		if (a.family != c.family)
			continue;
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
	n = scandir(root_resolve(l.dir).c_str(), &names, nullptr, alphasort);
	if (n < 0) {
		if (errno != ENOENT)
			l.error = strerror(errno);
		l.denied = errno == EACCES;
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
		std::string number;
		node.path = "/dev/" + node.name;
		if (!read_whole_file(l.dir + "/" + node.name + "/dev", number))
			node.sysfs_number = first_line(number);
		if (root_stat(sys.prefix + node.path, st) != 0) {
			node.error = strerror(errno);
			continue;
		}
		node.chardev = S_ISCHR(st.st_mode);
		if (node.chardev)
			node.number = std::to_string(major(st.st_rdev)) + ":" +
				      std::to_string(minor(st.st_rdev));
		node.mode = st.st_mode;
		node.uid = st.st_uid;
		node.gid = st.st_gid;
		node.owner = id_name(sys.prefix + "/etc/passwd", st.st_uid);
		node.group = id_name(sys.prefix + "/etc/group", st.st_gid);
	}
}

// The fix as commands to run in turn, and as the text people read: LEAD,
// the commands joined so that each runs only if the one before worked,
// then TAIL.
void set_fix(Link &l, std::vector<std::string> commands,
	     const std::string &lead = "", const std::string &tail = "")
{
	l.commands = std::move(commands);
	l.fix = lead;
	for (size_t i = 0; i < l.commands.size(); i++)
		l.fix += (i ? " && " : "") + l.commands[i];
	l.fix += tail;
}

// A fix that is no command: something to look at or do by hand.
void set_advice(Link &l, const std::string &text)
{
	l.commands.clear();
	l.fix = text;
}

const char boot_detect[] = TVDETECT_HELPER_DIR "/boot-detect";
const char detect_tail[] = " (tvdetect, then the script; or reboot)";

void judge_hwconf(const HwconfLink &h, Link &l)
{
	const std::string write = "tvcards hwconf -o " TVDETECT_HWCONF;

	if (h.found) {
		l.state = LinkState::ok;
		return;
	}
	if (h.denied) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	if (!h.remove.empty())
		set_fix(l, { h.remove + " " TVDETECT_HWCONF, write });
	else if (h.error.empty() && !h.ours)
		set_fix(l, { write + " --force" },
			"run the hardware probe that wrote it, or ");
	else if (h.dir_missing)
		set_fix(l, { "mkdir -p " TVDETECT_HWCONF_DIR, write });
	else
		set_fix(l, { write });
}

void judge_table(const CardStatus &c, Link &l)
{
	const TableLink &t = c.table;
	const std::string name = tv_families[c.family].name;
	const std::string table = TVDETECT_TABLE_DIR "/" + name;
	const std::string listing = TVDETECT_LISTING_DIR "/" + name + ".list";
	const std::string add =
		"printf '%s\\n' " + shell_word(t.listing_line) + " >>";

	if (t.record != 0) {
		l.state = LinkState::ok;
		return;
	}
	if (t.denied) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	// update leaves a table it did not make (or one changed by hand) as
	// it is: the card goes into that table itself, through its listing.
	// What is no file at all update cannot replace: it goes first.
	if (!t.remove.empty() && t.update_adds)
		set_fix(l, { t.remove + " " + table, "tvcards update" });
	else if (!t.remove.empty())
		set_fix(l, { t.remove + " " + table,
			     "mkdir -p " TVDETECT_LISTING_DIR, add + listing,
			     "tvcards update" });
	else if (!t.update_writes)
		set_fix(l, { "tvcards dump " + table + " >" + table + ".list",
			     add + table + ".list",
			     "tvcards build " + table + ".list -o " + table,
			     "rm " + table + ".list" });
	else if (t.update_adds)
		set_fix(l, { "tvcards update" });
	else
		set_fix(l, { "mkdir -p " TVDETECT_LISTING_DIR, add + listing,
			     "tvcards update" });
}

void judge_script(const CardStatus &c, Link &l)
{
	const ScriptLink &s = c.script;
	const std::string dir = TVDETECT_START_SCRIPT_DIR,
			  path = TVDETECT_START_SCRIPT;
	std::vector<std::string> cmds;

	if (s.exists && s.unsafe.empty() && s.error.empty() && s.current) {
		l.state = LinkState::ok;
		return;
	}
	if (s.denied || (s.now_denied && s.exists && s.unsafe.empty())) {
		l.state = LinkState::unknown;
		return;
	}
	l.state = LinkState::broken;
	if (!s.unsafe_dir.empty())
		cmds = { "chown root:root " + dir, "chmod go-w " + dir };
	if (s.directory) {
		cmds.push_back("rm -r " + path);
	} else if (s.plain && s.current) {
		cmds.push_back("chown root:root " + path);
		cmds.push_back("chmod go-w " + path);
		set_fix(l, cmds);
		return;
	}
	if (s.picked < 0) {
		set_advice(l, "first the links above: tvdetect picks no "
			      "family now, and leaves the script as it is");
		return;
	}
	// tvdetect renames a new script over whatever is there, a link too,
	// but a directory.
	cmds.push_back(boot_detect);
	set_fix(l, cmds, "", detect_tail);
}

void judge_jobs(const JobsLink &j, Link &l)
{
	l.state = j.known ? LinkState::ok : LinkState::unknown;
	for (const UnitState &u : j.units) {
		bool bad =
			u.load_state == "not-found" ||
			u.active_state == "failed" ||
			(!u.result.empty() && u.result != "success") ||
			(u.name == TVDETECT_UNIT && u.active_state != "active");
		if (!u.error.empty()) {
			l.state = LinkState::unknown;
			continue;
		}
		if (!bad || l.state == LinkState::broken)
			continue;
		l.state = LinkState::broken;
		// A unit that is not there cannot be enabled: the package that
		// ships it is not whole.
		set_advice(l, u.load_state == "not-found"
				      ? "install the tvdetect package again (" +
						u.name + " is not installed)"
				      : "see journalctl -b -u " + u.name);
	}
}

void judge_driver(const CardStatus &c, Link &l)
{
	const DriverLink &d = c.driver;
	const std::string drivers = "/sys/bus/pci/drivers/";
	std::vector<std::string> cmds;
	char ids[16];

	snprintf(ids, sizeof(ids), "%04x %04x", (unsigned)c.fn.vendor,
		 (unsigned)c.fn.device);
	if (!d.bound_error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	if (d.loaded && d.bound == d.module) {
		l.state = LinkState::ok;
		return;
	}
	l.state = LinkState::broken;
	if (!d.loaded)
		cmds.push_back("modprobe " + d.module);
	if (!d.bound.empty() && d.bound != d.module)
		cmds.push_back("echo " + c.address + " >" +
			       shell_word(drivers + d.bound + "/unbind"));
	// A driver takes a board that its aliases name when it is loaded or
	// the board is free; new_id teaches it one they do not name.
	if (d.bound != d.module && d.binding_alias < 0)
		cmds.push_back("echo " + shell_word(ids) + " >" + drivers +
			       d.module + "/new_id");
	else if (!d.bound.empty() && d.bound != d.module)
		cmds.push_back("echo " + c.address + " >" + drivers + d.module +
			       "/bind");
	if (cmds.empty())
		set_advice(l, "see dmesg | grep " + d.module +
				      " (the driver did not take the card)");
	else
		set_fix(l, cmds);
}

void judge_nodes(const CardStatus &c, const Link &driver, Link &l)
{
	const NodesLink &n = c.nodes;
	const std::string module = c.driver.module;

	l.state = LinkState::ok;
	if (!n.error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	if (n.nodes.empty()) {
		l.state = LinkState::broken;
		set_advice(l, driver.state == LinkState::ok
				      ? "see dmesg | grep " + module +
						" (the driver made no device)"
				      : "bind " + module +
						" to the card first (the "
						"driver link)");
		return;
	}
	for (const DeviceNode &node : n.nodes) {
		if (node.chardev && node.error.empty() &&
		    node.number == node.sysfs_number)
			continue;
		l.state = LinkState::broken;
		std::vector<std::string> cmds;
		if (node.error.empty())
			cmds.push_back("rm " + shell_word(node.path));
		cmds.push_back("udevadm trigger --subsystem-match=video4linux");
		set_fix(l, cmds);
		return;
	}
}

// Each link's state, and what to do about a broken one. The fixes name
// the system's own paths, to be run on it.
void judge(CardStatus &c)
{
	Link *l = c.links;

	l[link_bus].state = LinkState::ok;
	judge_hwconf(c.hwconf, l[link_hwconf]);
	judge_table(c, l[link_table]);
	judge_script(c, l[link_script]);
	judge_jobs(c.jobs, l[link_jobs]);
	judge_driver(c, l[link_driver]);
	judge_board(c.board, l[link_board]);
	judge_nodes(c, l[link_driver], l[link_nodes]);
	for (int i = 0; i < link_count && c.broken < 0; i++)
		if (l[i].state == LinkState::broken)
			c.broken = i;
}

} // namespace

const char *link_state_name(LinkState state)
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

bool link_decides(int link)
{
	// Whether the boot jobs ran, and what the kernel's log says of the
	// board, are worth knowing, but the chain holds without them: a log
	// whose probe has long rotated away tells nothing less.
	return link != link_jobs && link != link_board;
}

const char *link_title(int link)
{
	return titles[link];
}

const char *link_key(int link)
{
	return link_keys[link];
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
					      sys.kernel_aliases))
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

	if (Error e = read_pci_bus(sys.prefix + "/sys", fns)) {
		s.bus_error = e.text();
		s.verdict = Verdict::not_known;
		s.exit_status = TVCARDS_EXIT_NOT_KNOWN;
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
	// running kernel's aliases and the drivers bound.
	if (!s.kernel_error.empty())
		s.unread.push_back(s.kernel_error);
	else if (!sys.kernel_aliases_error.empty())
		s.unread.push_back(sys.kernel_aliases_error);
	for (const FamilyResult &f : sys.e.families)
		if (f.state != TableState::read)
			s.unread.push_back(f.table + ": " + f.why);
	sys.entry_taken.assign(sys.e.hw.size(), false);
	const JobsLink jobs = read_boot_jobs(src.ask_systemd);
	// Under another root its log is a plain file of the same records.
	const BoardSources boards =
		read_board_sources(sys.prefix, s.kernel, root != "/");

	bool broken = false, unknown = false;
	for (const PciFunction &fn : fns) {
		CardStatus c;
		c.fn = fn;
		c.address = address_of(fn);
		find_record(sys, c);
		if (c.family < 0)
			continue;
		c.vendor_name = pci_vendor_name(fn.vendor);
		c.device_name = pci_device_name(fn.vendor, fn.device);
		c.subsystem_name = pci_subsystem_name(
			fn.vendor, fn.device, fn.subvendor, fn.subdevice);
		find_entry(sys, c);
		if (!sys.script_read) {
			sys.script_read = true;
			read_script(sys, sys.script);
			sys.script.now_denied =
				!sys.e.hw_read && denied(sys.e.hwconf);
			for (const FamilyResult &f : sys.e.families)
				sys.script.now_denied =
					sys.script.now_denied ||
					(f.state != TableState::read &&
					 denied(f.table));
		}
		c.script = sys.script;
		c.jobs = jobs;
		read_driver(sys, c);
		c.board = read_board(sys.prefix, boards, fn, c.address,
				     c.family,
				     c.driver.bound == c.driver.module);
		read_nodes(sys, c);
		judge(c);
		broken = broken || c.broken >= 0;
		for (int i = 0; i < link_count; i++)
			unknown = unknown ||
				  (link_decides(i) &&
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
	s.names_error = pci_names_error();
	return Error();
}

} // namespace tvcards
