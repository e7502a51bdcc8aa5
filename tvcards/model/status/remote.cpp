// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/remote.h"

#include <cerrno>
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

// Spelled as modprobe takes it. Sysfs writes the same module with underscores, so read_remote
// looks for ir_kbd_i2c instead.
const char ir_module[] = "ir-kbd-i2c";

// The separator goes before a word only once s holds something: "rc-5" and "nec" with a space give
// "rc-5 nec", and an empty list gives "".
std::string join(const std::vector<std::string> &words, const char *sep)
{
	std::string s;

	for (const std::string &w : words)
		s += (s.empty() ? "" : sep) + w;
	return s;
}

// The names in DIR (under the root) that begin with START, sorted; -1 with
// errno where DIR cannot be read.
int names_in(const std::string &dir, const char *start,
	     std::vector<std::string> &v)
{
	struct dirent **names;
	// alphasort compares names as text, so input10 sorts before input9; callers that take front()
	// get the first in that order.
	int n = scandir(root_resolve(dir).c_str(), &names, nullptr, alphasort);

	// Returns before anything else can touch errno, which rc_class reads to tell a missing class
	// from one it may not read.
	if (n < 0)
		return -1;
	for (int i = 0; i < n; i++) {
		// Only names that match are copied, but scandir allocated each entry, so each is freed,
		// and the array after them.
		if (strncmp(names[i]->d_name, start, strlen(start)) == 0)
			v.emplace_back(names[i]->d_name);
		free(names[i]);
	}
	free(names);
	return 0;
}

// The card's functions that its driver registers a remote on, each as the
// path its links resolve to: the card itself, and for a cx88 chip the MPEG
// function too, whose driver may be the first to probe the chip.
std::vector<std::string> function_dirs(const System &sys, const CardStatus &c)
{
	const std::string devices = sys.prefix + "/sys/bus/pci/devices/";
	// Resolved, because read_remote compares these paths with the resolved paths of the rc
	// devices; the links under /sys/bus/pci would never be a prefix of those.
	std::vector<std::string> v = { root_resolve(devices + c.address) };
	struct stat st;

	if (tv_families[c.family].driver == std::string("cx8800")) {
		// The last character of a PCI address is the function number: 0000:01:05.0 becomes
		// 0000:01:05.2.
		const std::string mpeg =
			devices + c.address.substr(0, c.address.size() - 1) +
			"2";
		// A function that is not on the bus is left out, so later scans get only directories that
		// exist.
		if (root_stat(mpeg, st) == 0 && S_ISDIR(st.st_mode))
			v.push_back(root_resolve(mpeg));
	}
	return v;
}

// Needs rc.dir set. It fills rc in stages and returns at the first that fails, so an empty input
// or event name tells judge_remote and remote_text how far it got.
void read_rc(const System &sys, RcDevice &rc)
{
	std::string text;
	std::vector<std::string> inputs;

	if (Error e = read_whole_file(rc.dir + "/protocols", text)) {
		rc.error = e.text();
		return;
	}
	// The kernel puts the enabled protocols in brackets: "rc-5 [nec] [lirc]" gives offered rc-5
	// and enabled nec, with lirc in neither list.
	for (const std::string &w : blank_words(first_line(text))) {
		if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
			// Raw IR goes to lirc whatever else is on: it alone
			// turns no button into a key.
			if (w != "[lirc]")
				rc.enabled.push_back(w.substr(1, w.size() - 2));
		} else {
			rc.offered.push_back(w);
		}
	}
	// A directory that cannot be listed and one without an input device end alike, with input left
	// "".
	if (names_in(rc.dir, "input", inputs) != 0 || inputs.empty())
		return;
	rc.input = inputs.front();
	std::vector<std::string> events;
	const std::string in = rc.dir + "/" + rc.input;
	if (names_in(in, "event", events) != 0 || events.empty())
		return;
	rc.event.name = events.front();
	rc.event.path = "/dev/input/" + rc.event.name;
	// The dev file in the event's sysfs directory holds the device numbers that the node in /dev
	// must have.
	read_device_node(sys, in + "/" + rc.event.name + "/dev", rc.event);
}

// Walks from a PCI function to its I2C adapters and on to their clients. What cannot be read is
// skipped without an error, so a gap here shows only as a receiver that is not listed.
void read_receivers(const std::string &fn, RemoteLink &r)
{
	std::vector<std::string> buses;

	if (names_in(fn, "i2c-", buses) != 0)
		return;
	for (const std::string &b : buses) {
		std::vector<std::string> clients;
		const std::string bus = path_in(fn, b);
		// Clients are named by bus number and address: "i2c-1" less its first four characters is
		// "1", so "1-" finds 1-0047.
		if (names_in(bus, (b.substr(4) + "-").c_str(), clients) != 0)
			continue;
		for (const std::string &cl : clients) {
			IrClient ir;
			std::string name;
			ir.dir = path_in(bus, cl);
			if (read_whole_file(ir.dir + "/name", name))
				continue;
			ir.name = first_line(name);
			// Other chips on the bus, such as a tuner, have names without this start and are
			// passed over.
			if (ir.name.compare(0, 3, "ir_") != 0)
				continue;
			char target[4096];
			// readlink needs the driver link itself, not the directory it leads to. It adds no
			// closing zero, so the string is built from the length n.
			ssize_t n = readlink(
				root_resolve(ir.dir + "/driver", false).c_str(),
				target, sizeof(target) - 1);
			if (n > 0) {
				std::string link(target, (size_t)n);
				// The driver's name is what follows the last slash of the link's target. Without a
				// driver there is no link, and ir.driver stays "".
				ir.driver = link.substr(link.rfind('/') + 1);
			}
			r.receivers.push_back(ir);
		}
	}
}

// The rc class, once for all the cards.
const RcClass &rc_class(System &sys)
{
	RcClass &rc = sys.rc;
	const std::string cls = sys.prefix + "/sys/class/rc";
	std::vector<std::string> names;

	if (rc.read)
		return rc;
	// Set before the scan, so that a failure too is kept and given to each later card, not tried
	// again.
	rc.read = true;
	if (names_in(cls, "rc", names) != 0) {
		// No rc-core loaded: no class, and no remote.
		if (errno != ENOENT)
			rc.error = cls + ": " + strerror(errno);
		rc.denied = errno == EACCES;
		return rc;
	}
	// Both parts are kept: the name to build the class path from, the resolved path to tell whose
	// device it is.
	for (const std::string &name : names)
		rc.devices.emplace_back(name, root_resolve(path_in(cls, name)));
	return rc;
}

void read_remote(System &sys, CardStatus &c)
{
	RemoteLink &r = c.remote;
	const std::string cls = sys.prefix + "/sys/class/rc";
	const std::vector<std::string> fns = function_dirs(sys, c);
	const RcClass &rcs = rc_class(sys);
	struct stat st;

	r.ir_module_loaded =
		root_stat(sys.prefix + "/sys/module/ir_kbd_i2c", st) == 0;
	// A receiver is recorded whether or not an rc device came of it; judge_remote turns to the
	// receivers only when there is no rc device.
	for (const std::string &fn : fns)
		read_receivers(fn, r);
	r.error = rcs.error;
	r.denied = rcs.denied;
	for (const auto &[name, real] : rcs.devices) {
		bool ours = false;
		// The slash at the end makes the match stop at a whole directory name, so only what lies
		// below the function counts as the card's.
		for (const std::string &fn : fns)
			ours = ours ||
			       real.compare(0, fn.size() + 1, fn + "/") == 0;
		if (!ours)
			continue;
		RcDevice rc;
		rc.name = name;
		rc.dir = path_in(cls, name);
		read_rc(sys, rc);
		r.rc.push_back(rc);
	}
}

// The first rc device with a fault decides the link and ends the search; ok needs all of them to
// pass. The receivers matter only where no rc device exists.
void judge_remote(const CardStatus &c, Link &l)
{
	const RemoteLink &r = c.remote;

	if (!r.error.empty()) {
		l.state = LinkState::unknown;
		return;
	}
	for (const RcDevice &rc : r.rc) {
		// With the protocols unread, an empty enabled list proves nothing, so this comes before
		// the test for it.
		if (!rc.error.empty()) {
			l.state = LinkState::unknown;
			return;
		}
		// Holds for the faults below, which return; a device that passes them leaves it to be set
		// to ok after the loop.
		l.state = LinkState::broken;
		if (rc.enabled.empty()) {
			l.why = rc.name + " decodes no protocol";
			std::vector<std::string> offered;
			for (const std::string &p : rc.offered)
				offered.push_back(shell_word(p));
			set_advice(l, kernel_side(c) +
					      "enable the remote's protocol, "
					      "one of " +
					      join(offered, " ") +
					      " (ir-keytable -s " +
					      shell_word(rc.name) +
					      " -p PROTOCOL)");
			return;
		}
		if (rc.input.empty() || rc.event.name.empty()) {
			l.why = rc.name + " has no input device";
			set_advice(l,
				   kernel_side(c) + "see dmesg | grep " +
					   shell_word(rc.name) +
					   " (rc-core made no input device)");
			return;
		}
		if (!node_fits(rc.event)) {
			l.why = rc.event.path + " is not the remote's";
			std::vector<std::string> cmds;
			// The rm is given only where reading the node left no error; the udevadm trigger has
			// udev handle the input devices again.
			if (rc.event.error.empty())
				cmds.push_back("rm " +
					       shell_word(rc.event.path));
			cmds.push_back(
				"udevadm trigger --subsystem-match=input");
			set_kernel_fix(c, l, {}, cmds);
			return;
		}
	}
	if (!r.rc.empty()) {
		l.state = LinkState::ok;
		return;
	}
	for (const IrClient &ir : r.receivers) {
		l.state = LinkState::broken;
		l.why = "no driver took the IR receiver";
		// The module not being loaded explains the missing driver, and loading it is a command.
		// With it loaded, only the kernel log can say more, so the user gets a grep for the
		// client, such as 1-0047.
		if (!r.ir_module_loaded)
			set_kernel_fix(
				c, l, {},
				{ std::string("modprobe ") + ir_module });
		else
			set_advice(l, kernel_side(c) + "see dmesg | grep " +
					      shell_word(ir.dir.substr(
						      ir.dir.rfind('/') + 1)) +
					      " (" + ir_module +
					      " did not take the IR receiver)");
		return;
	}
	// The TV driver registers the remote, so finding none means a board without one only once that
	// driver is bound.
	l.state = c.driver.bound == c.driver.module ? LinkState::absent
						    : LinkState::unknown;
}

std::string remote_text(const CardStatus &c)
{
	const RemoteLink &r = c.remote;
	std::string s;

	if (!r.error.empty())
		return r.error + denied_text(r.denied);
	for (const RcDevice &rc : r.rc) {
		s += (s.empty() ? "" : "; ") + rc.name + " (" + rc.dir + ")";
		if (!rc.error.empty()) {
			s += ": protocols cannot be read: " + rc.error;
			continue;
		}
		s += rc.enabled.empty() ? ", no protocol enabled"
					: ", protocol " + join(rc.enabled, " ");
		if (rc.input.empty() || rc.event.name.empty())
			s += ", no input device";
		else
			s += ", " + rc.input + " " + node_text(rc.event);
	}
	for (const IrClient &ir : r.receivers) {
		// Beside an rc device, a receiver that has a driver adds nothing new; one without a driver
		// is still shown.
		if (!r.rc.empty() && !ir.driver.empty())
			continue;
		s += (s.empty() ? "" : "; ") + std::string("IR receiver ") +
		     quote_bytes(ir.name) + " at " + ir.dir +
		     (ir.driver.empty() ? ", no driver took it ("
					: ", taken by " + ir.driver + " (") +
		     ir_module +
		     (r.ir_module_loaded ? " is loaded)" : " is not loaded)");
	}
	if (!s.empty())
		return s;
	// The same test as at the end of judge_remote, so that the text and the state agree.
	if (c.driver.bound != c.driver.module)
		return "not known until " + c.driver.module +
		       " drives the card";
	return "the board has no remote: no rc device and no IR receiver "
	       "below the card";
}

json remote_json(const CardStatus &c)
{
	const RemoteLink &r = c.remote;
	json rcs = json::array(), receivers = json::array();

	// An empty text becomes null where text_or_null is used, and event is null when no event
	// device was found.
	for (const RcDevice &rc : r.rc)
		rcs.push_back({ { "name", rc.name },
				{ "dir", rc.dir },
				{ "error", text_or_null(rc.error) },
				{ "enabled", rc.enabled },
				{ "offered", rc.offered },
				{ "input", text_or_null(rc.input) },
				{ "event", rc.event.name.empty()
						   ? json(nullptr)
						   : node_json(rc.event) } });
	for (const IrClient &ir : r.receivers)
		receivers.push_back({ { "dir", ir.dir },
				      { "name", ir.name },
				      { "driver", text_or_null(ir.driver) } });
	return { { "error", text_or_null(r.error) },
		 { "root_can_tell", r.denied },
		 { "rc", rcs },
		 { "ir_receivers", receivers },
		 { "ir_module_loaded", r.ir_module_loaded } };
}

} // namespace

const LinkType remote_link = { "remote",    "remote",	  true,
			       read_remote, judge_remote, remote_text,
			       remote_json, nullptr,	  "remote" };

} // namespace tvcards
