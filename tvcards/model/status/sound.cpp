// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/sound.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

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

// Each family's sound driver: the module, the PCI driver it registers for
// an audio function of its own ("" where it takes the card itself) and
// the directory in /sys/module.
struct SoundDriver {
	// Matched as text against the driver in tv_families.
	const char *family_driver;
	// The name for modprobe and for the messages.
	const char *module;
	// For snd-bt87x this is also the module name that its aliases are looked up by, so it must
	// keep the underscore spelling that module_aliases accepts.
	const char *pci_driver;
	const char *sys_module;
};

const SoundDriver sound_drivers[] = {
	{ "bttv", "snd-bt87x", "snd_bt87x", "snd_bt87x" },
	{ "cx8800", "cx88-alsa", "cx88_audio", "cx88_alsa" },
	{ "saa7134", "saa7134-alsa", "", "saa7134_alsa" },
};

// The Bt878's audio function carries a DVB card's transport stream: bt878
// takes it there, and snd-bt87x leaves the boards it lists alone.
const char dvb_module[] = "bt878";

// Gives null for a family whose driver is not in the table. read_sound then leaves module empty,
// which judge_sound takes as unknown. FAMILY must be a valid index.
const SoundDriver *driver_of(int family)
{
	for (const SoundDriver &d : sound_drivers)
		if (tv_families[family].driver == std::string(d.family_driver))
			return &d;
	return nullptr;
}

// Reads one field of a PCI alias at AT and moves AT past it, so the calls must follow the order of
// the fields. Gives the id, -1 for "*" and -2 where the field does not match. In
// "pci:v0000109Ed00000878" the key "pci:v" moves AT from 0 to 5, the eight digits give 0x109E, and
// AT ends at 13, where the "d" of the next field stands.
int32_t alias_id(const std::string &a, const char *key, size_t &at)
{
	size_t k = strlen(key);

	if (a.compare(at, k, key) != 0)
		return -2;
	at += k;
	if (a.compare(at, 1, "*") == 0) {
		at++;
		return -1;
	}
	// Without eight more characters there is no whole id, and substr would return a shorter one.
	if (at + 8 > a.size())
		return -2;
	char *end = nullptr;
	const std::string hex = a.substr(at, 8);
	long v = strtol(hex.c_str(), &end, 16);
	// strtol stops at the first character that is no hex digit; an end short of the eighth means a
	// malformed field.
	if (end != hex.c_str() + 8)
		return -2;
	at += 8;
	return (int32_t)v;
}

// The PCI aliases in the alias list TEXT of the modules that tell a
// Bt878's audio function: snd_bt87x's boards and bt878's.
std::vector<ModuleAlias> module_aliases(const std::string &text)
{
	std::vector<ModuleAlias> v;
	LineSplitter split(text);
	std::string line;

	while (split.next(line)) {
		char pattern[256], module[64];
		// The widths leave room for the closing zero in each buffer. A line that is no alias gives
		// fewer than two values and is skipped.
		if (sscanf(line.c_str(), "alias %255s %63s", pattern, module) !=
		    2)
			continue;
		const std::string m = module, a = pattern;
		if (m != "snd_bt87x" && m != dvb_module)
			continue;
		// Shared by the four calls below, each of which starts where the last one stopped.
		size_t at = 0;
		ModuleAlias x;
		x.module = m;
		x.vendor = alias_id(a, "pci:v", at);
		x.device = alias_id(a, "d", at);
		x.subvendor = alias_id(a, "sv", at);
		x.subdevice = alias_id(a, "sd", at);
		// Only -2 is below -1, so wildcards pass. After one field fails the later ones are read
		// from the wrong place, so the whole alias is dropped.
		if (x.vendor < -1 || x.device < -1 || x.subvendor < -1 ||
		    x.subdevice < -1)
			continue;
		v.push_back(x);
	}
	return v;
}

bool id_fits(int32_t alias, unsigned id)
{
	// -1 is the "*" of the alias and fits each id.
	return alias == -1 || (unsigned)alias == id;
}

bool listed_in_aliases(const System &sys, const std::string &module,
		       unsigned vendor, unsigned device, unsigned subvendor,
		       unsigned subdevice)
{
	// All four ids must fit the same alias; matches spread over several aliases do not count.
	for (const ModuleAlias &a : sys.sound.aliases)
		if (a.module == module && id_fits(a.vendor, vendor) &&
		    id_fits(a.device, device) &&
		    id_fits(a.subvendor, subvendor) &&
		    id_fits(a.subdevice, subdevice))
			return true;
	return false;
}

void read_once(System &sys)
{
	std::string text;

	if (sys.sound.read)
		return;
	// Set first, so an alias list that cannot be read is not tried again for the next card;
	// aliases then stays empty.
	sys.sound.read = true;
	if (!sys.kernel_aliases_path.empty() &&
	    !read_whole_file(sys.kernel_aliases_path, text))
		sys.sound.aliases = module_aliases(text);
	// Takes the records from sys.boards.log, which must be filled before the first card's sound is
	// read.
	sys.sound.log = parse_sound_log(sys.boards.log.records);
}

unsigned hex_file(const std::string &path)
{
	std::string text;

	if (read_whole_file(path, text))
		return 0;
	// Base 16 accepts the 0x that sysfs writes and stops at the newline: "0x109e" gives 0x109e. A
	// file that cannot be read gives 0, as an id of 0 would.
	return (unsigned)strtoul(text.c_str(), nullptr, 16);
}

// The card's ALSA card in DIR/sound, and its devices.
void read_card(const System &sys, SoundLink &s)
{
	struct dirent **names;
	int n = scandir(root_resolve(s.dir).c_str(), &names, nullptr,
			alphasort);

	if (n < 0) {
		// No sound directory means that no driver made a card, which judge_sound handles; other
		// failures leave the question open and go into error.
		if (errno != ENOENT)
			s.error = strerror(errno);
		s.denied = errno == EACCES;
		return;
	}
	for (int i = 0; i < n; i++) {
		// The first card name in sorted order is kept; the loop goes on only to free the rest.
		if (s.card.empty() && strncmp(names[i]->d_name, "card", 4) == 0)
			s.card = names[i]->d_name;
		free(names[i]);
	}
	free(names);
	if (s.card.empty())
		return;
	const std::string card = s.dir + "/" + s.card;
	std::string id;
	if (!read_whole_file(card + "/id", id))
		s.id = first_line(id);
	n = scandir(root_resolve(card).c_str(), &names, nullptr, alphasort);
	if (n < 0) {
		s.error = strerror(errno);
		s.denied = errno == EACCES;
		return;
	}
	for (int i = 0; i < n; i++) {
		// Copied before the entry is freed, as the name is used to the end of the loop.
		const std::string name = names[i]->d_name;
		free(names[i]);
		// Keeps names such as controlC0 and pcmC0D0c, which have nodes in /dev/snd, and drops the
		// card's other entries, such as id.
		if (name.compare(0, 7, "control") != 0 &&
		    name.compare(0, 3, "pcm") != 0)
			continue;
		DeviceNode node;
		node.name = name;
		node.path = "/dev/snd/" + name;
		read_device_node(sys, path_in(path_in(card, name), "dev"),
				 node);
		s.nodes.push_back(node);
	}
	free(names);
}

void read_sound(System &sys, CardStatus &c)
{
	SoundLink &s = c.sound;
	const SoundDriver *d = driver_of(c.family);
	struct stat st;

	// Leaves module empty, which the other functions read as a family without a known sound
	// driver.
	if (d == nullptr)
		return;
	read_once(sys);
	s.module = d->module;
	s.loaded = root_stat(sys.prefix + "/sys/module/" + d->sys_module, st) ==
			   0 &&
		   S_ISDIR(st.st_mode);
	const std::string devices = sys.prefix + "/sys/bus/pci/devices/";
	// An empty pci_driver means that sound hangs on the card's own function, so there is no second
	// function to look up.
	if (*d->pci_driver == 0) {
		s.function = c.address;
		if (c.fn.device == 0x7130)
			s.none = "the SAA7130 has no digital audio";
	} else {
		// The audio function of the same chip.
		s.function = c.address.substr(0, c.address.size() - 1) + "1";
		const std::string fn = devices + s.function;
		// Without the function nothing below can be read. The address is cleared so that no text
		// or JSON names a device that does not exist.
		if (root_stat(fn, st) != 0) {
			s.none = "the chip has no audio function on the bus";
			s.function.clear();
			return;
		}
		char target[4096];
		ssize_t n =
			readlink(root_resolve(fn + "/driver", false).c_str(),
				 target, sizeof(target) - 1);
		if (n > 0) {
			std::string link(target, (size_t)n);
			s.bound = link.substr(link.rfind('/') + 1);
		} else if (errno != ENOENT) {
			s.bound_error = strerror(errno);
		}
		const unsigned v = hex_file(fn + "/vendor"),
			       dv = hex_file(fn + "/device"),
			       sv = hex_file(fn + "/subsystem_vendor"),
			       sd = hex_file(fn + "/subsystem_device");
		// With no driver bound, the alias list tells which boards bt878 would take. A function
		// that another driver holds is not put down to DVB by the list.
		if (s.bound == dvb_module ||
		    (s.bound.empty() &&
		     listed_in_aliases(sys, dvb_module, v, dv, sv, sd)))
			s.none = "its audio function carries the DVB stream (" +
				 std::string(dvb_module) + ")";
		// Only snd-bt87x has boards it refuses by its table and a load_all to override that, so
		// the other drivers leave these fields as they were.
		if (std::string(d->module) == "snd-bt87x") {
			s.known_board = listed_in_aliases(sys, d->pci_driver, v,
							  dv, sv, sd);
			std::string p;
			if (!read_whole_file(sys.prefix + "/sys/module/" +
						     d->sys_module +
						     "/parameters/load_all",
					     p))
				s.load_all = first_line(p);
			s.options = modprobe_options(sys.prefix, d->module);
		}
	}
	s.dir = devices + s.function + "/sound";
	// A board without sound has no card to read, and an error from trying would turn absent into
	// unknown.
	if (s.none.empty())
		read_card(sys, s);
	// What the driver logged: snd-bt87x names the function, the others
	// the instance that the TV driver named in its probe.
	const std::string by =
		*d->pci_driver == 0 || std::string(d->module) == "cx88-alsa"
			? c.board.logged.instance
			: s.function;
	auto l = sys.sound.log.find(by);
	// The name is empty where the TV driver's instance was not found in the log; then no line can
	// be matched to this card.
	if (by.empty() || l == sys.sound.log.end())
		return;
	auto card = l->second.find(SoundRole::card);
	auto unknown = l->second.find(SoundRole::unknown_board);
	auto none = l->second.find(SoundRole::no_audio);
	if (card != l->second.end())
		s.logged = card->second.text;
	// The later message wins: a card logged at seq 40 and no audio at seq 55 give the second text,
	// the other way round the first.
	if (none != l->second.end() &&
	    (card == l->second.end() || none->second.seq > card->second.seq))
		s.logged = none->second.text;
	s.logged_unknown = unknown != l->second.end();
}

// Whether modprobe.d already gives snd-bt87x load_all=1.
bool sets_load_all(const SoundLink &s)
{
	// The kernel reads 1, y and Y alike as true for such a parameter.
	for (const ModprobeOption &o : s.options)
		if (o.text.find("load_all=1") != std::string::npos ||
		    o.text.find("load_all=Y") != std::string::npos ||
		    o.text.find("load_all=y") != std::string::npos)
			return true;
	return false;
}

// The order is from what rules out a verdict to what explains a missing card: read errors, a board
// without sound, a card that exists, then the driver, the board's listing and the module. Each
// case returns, so a later one may rely on the earlier ones having failed.
void judge_sound(const CardStatus &c, Link &l)
{
	const SoundLink &s = c.sound;
	const bool own = s.function == c.address;

	if (s.module.empty() || !s.bound_error.empty() || !s.error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	if (!s.none.empty()) {
		l.state = LinkState::absent;
		return;
	}
	l.state = LinkState::broken;
	if (!s.card.empty()) {
		// Stands unless a node below does not fit; a card without any nodes counts as ok.
		l.state = LinkState::ok;
		for (const DeviceNode &node : s.nodes) {
			if (node_fits(node))
				continue;
			l.state = LinkState::broken;
			l.why = node.path + " is not the card's";
			std::vector<std::string> cmds;
			if (node.error.empty())
				cmds.push_back("rm " + shell_word(node.path));
			cmds.push_back(
				"udevadm trigger --subsystem-match=sound");
			set_kernel_fix(c, l, {}, cmds);
			return;
		}
		return;
	}
	// Only where sound sits on the card's own function does it need the TV driver bound there
	// first; a separate audio function has a driver of its own.
	if (own && c.driver.bound != c.driver.module) {
		l.why = c.driver.module + " does not drive the card";
		set_advice(l, "bind " + c.driver.module +
				      " to the card first (the driver link)");
		return;
	}
	// A driver is already bound, so loading a module would not help; the reason can only be in the
	// kernel log.
	if (!s.bound.empty()) {
		l.why = s.function + " is bound to " + s.bound;
		set_advice(l, kernel_side(c) + "see dmesg | grep " +
				      s.function +
				      " (its driver made no sound card)");
		return;
	}
	if (!s.known_board) {
		// snd-bt87x takes a board its table does not list only with
		// load_all, read when the module loads.
		std::vector<std::string> conf, cmds;
		l.why = s.module + " does not know the board";
		// The override is already on, so setting it again would change nothing.
		if (s.load_all == "Y") {
			set_advice(l, kernel_side(c) + "see dmesg | grep " +
					      s.function +
					      " (snd-bt87x runs with load_all "
					      "and did not take it)");
			return;
		}
		// The option is appended only if modprobe.d lacks it, so that following the advice twice
		// does not add the line twice.
		if (!sets_load_all(s))
			conf.push_back("printf '%s\\n' 'options " + s.module +
				       " load_all=1' >>" +
				       fix_path(c, modprobe_file));
		// A module already loaded must go first to see the new option. With it not loaded and no
		// option set, the fix is the printf line and one modprobe.
		if (s.loaded)
			cmds.push_back("modprobe -r " + s.module);
		cmds.push_back("modprobe " + s.module);
		set_kernel_fix(c, l, conf, cmds);
		return;
	}
	if (!s.loaded) {
		l.why = s.module + " is not loaded";
		set_kernel_fix(c, l, {}, { "modprobe " + s.module });
		return;
	}
	// snd-bt87x's messages name the device; the others', the module
	// and the instance.
	std::string word = s.module;
	// The kernel logs module names with underscores, so cx88-alsa has to be searched for as
	// cx88_alsa.
	for (char &ch : word)
		ch = ch == '-' ? '_' : ch;
	if (s.module == "snd-bt87x")
		word = s.function;
	l.why = s.module + " made no sound card";
	set_advice(l, kernel_side(c) + "see dmesg | grep " + word + " (" +
			      s.module +
			      " is loaded and made no sound card for " +
			      s.function + ")");
}

std::string sound_text(const CardStatus &c)
{
	const SoundLink &s = c.sound;
	std::string t;

	// Follows the order of judge_sound, so the text explains the state that was given; the two
	// read errors return before anything that depends on what was read.
	if (s.module.empty())
		return "no sound driver known for the family";
	if (!s.bound_error.empty())
		return s.function +
		       "'s driver cannot be read: " + s.bound_error;
	if (!s.error.empty())
		return s.dir + " cannot be read: " + s.error +
		       denied_text(s.denied);
	if (!s.none.empty())
		t = "the board has no sound: " + s.none;
	else if (!s.card.empty()) {
		t = s.card + " " + quote_bytes(s.id) + " of " + s.module +
		    " under " + s.function;
		for (const DeviceNode &node : s.nodes)
			t += "; " + node_text(node);
	} else {
		t = "no sound card under " + s.dir + "; " + s.module +
		    (s.loaded ? " is loaded" : " is not loaded");
		if (!s.bound.empty())
			t += ", " + s.function + " is bound to " + s.bound;
		else if (s.function != c.address)
			t += ", no driver took " + s.function;
		if (!s.known_board)
			t += ", and its device table does not list the "
			     "board (load_all " +
			     (s.load_all.empty() ? "not known" : s.load_all) +
			     ")";
	}
	// Added after each of the three cases above, as the log can bear on a board with a card and on
	// one without.
	if (s.logged_unknown)
		t += "; snd-bt87x runs it as a board it does not know "
		     "(load_all)";
	if (!s.logged.empty())
		t += "; the kernel log: " + quote_bytes(s.logged);
	return t;
}

json sound_json(const CardStatus &c)
{
	const SoundLink &s = c.sound;
	json nodes = json::array();
	json options = json::array();

	for (const DeviceNode &node : s.nodes)
		nodes.push_back(node_json(node));
	for (const ModprobeOption &o : s.options)
		options.push_back({ { "file", o.file },
				    { "line", o.line },
				    { "text", o.text } });
	// present says only that no reason for absence was found: it is also true where the module is
	// null or a read failed, so it has to be read with module, bound_error and error.
	return { { "module", text_or_null(s.module) },
		 { "pci_function", text_or_null(s.function) },
		 { "present", s.none.empty() },
		 { "absent_because", text_or_null(s.none) },
		 { "bound", text_or_null(s.bound) },
		 { "bound_error", text_or_null(s.bound_error) },
		 { "loaded", s.loaded },
		 { "dir", text_or_null(s.dir) },
		 { "error", text_or_null(s.error) },
		 { "root_can_tell", s.denied },
		 { "card", text_or_null(s.card) },
		 { "id", text_or_null(s.id) },
		 { "nodes", nodes },
		 { "known_board", s.known_board },
		 { "load_all", text_or_null(s.load_all) },
		 { "options", options },
		 { "log", text_or_null(s.logged) },
		 { "unknown_board_logged", s.logged_unknown } };
}

} // namespace

// The judge, text and JSON functions take the card as const and work from c.sound, so read_sound
// must have run for the card first.
const LinkType sound_link = { "sound",	  "sound",     true,
			      read_sound, judge_sound, sound_text,
			      sound_json, nullptr,     "sound" };

} // namespace tvcards
