// SPDX-License-Identifier: GPL-2.0-or-later
#include "sysfs_tree.h"

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_etc.h"

namespace
{

// Builds a fake sysfs tree on disk: PCI functions as directories of attribute files, tied together
// by relative symbolic links. lay_out_sysfs comes first and derives each function's directory by
// walking from its bus up through the bridges to bus 0. sysfs_dir repeats that walk to give
// callers the same directory, which the sound, remote control and I2C builders then take as their
// parent. Failed links and impossible topologies end in a runtime_error.
std::string text(const char *fmt, unsigned v)
{
	char buf[32];

	// FMT must take exactly one unsigned value; output past 31 characters would be cut.
	snprintf(buf, sizeof(buf), fmt, v);
	return buf;
}

// Low byte first, as PCI configuration space stores words: 0x109e at offset 0 becomes 9e 10.
void put16(std::string &c, size_t at, unsigned v)
{
	c[at] = (char)(v & 0xff);
	c[at + 1] = (char)(v >> 8);
}

bool multifunction(const PciFn &f, const std::vector<PciFn> &fns)
{
	// F itself is in FNS, but its own entry cannot count when its function number is 0, the only
	// case config asks about.
	for (const PciFn &o : fns)
		if (o.domain == f.domain && o.bus == f.bus && o.dev == f.dev &&
		    o.fn != 0)
			return true;
	return false;
}

// Configuration space as the kernel shows it to root: 256 bytes, the
// identifiers, class and header type; subsystem and interrupt for a plain
// function, the bus numbers for a bridge, which has no subsystem there.
std::string config(const PciFn &f, const std::vector<PciFn> &fns)
{
	std::string c(256, '\0');
	bool bridge = f.secondary >= 0;

	put16(c, 0x00, f.vendor);
	put16(c, 0x02, f.device);
	put16(c, 0x04, 0x0007);
	put16(c, 0x06, 0x0010);
	c[0x08] = 0x01;
	// The class code is three bytes, lowest first: 0x040000 gives 00 00 04 at 0x09 to 0x0b.
	c[0x09] = (char)(f.cls & 0xff);
	c[0x0a] = (char)((f.cls >> 8) & 0xff);
	c[0x0b] = (char)(f.cls >> 16);
	// Bit 7 marks a device with several functions and is set on function 0 alone; the low bits
	// give the header layout, 1 for a bridge.
	c[0x0e] = (char)((bridge ? 1 : 0) |
			 (f.fn == 0 && multifunction(f, fns) ? 0x80 : 0));
	if (bridge) {
		c[0x18] = (char)f.bus;
		c[0x19] = (char)f.secondary;
		c[0x1a] = (char)f.secondary;
	} else {
		put16(c, 0x2c, f.subvendor);
		put16(c, 0x2e, f.subdevice);
		c[0x3c] = 11;
		c[0x3d] = 1;
	}
	return c;
}

// Six BARs and the ROM for a plain function, the windows too for a bridge;
// one memory BAR in use.
std::string resource(const PciFn &f)
{
	int lines = f.secondary >= 0 ? 17 : 7;
	std::string r;
	char buf[80];

	// Device and function number go into the address so that functions on one bus do not overlap:
	// device 5, function 1 gets 0xfd051000 to 0xfd051fff.
	snprintf(buf, sizeof(buf), "0x%016x 0x%016x 0x%016x\n",
		 0xfd000000U + ((unsigned)f.dev << 16) + ((unsigned)f.fn << 12),
		 0xfd000fffU + ((unsigned)f.dev << 16) + ((unsigned)f.fn << 12),
		 0x40200U);
	r = buf;
	for (int i = 1; i < lines; i++)
		r += "0x0000000000000000 0x0000000000000000 "
		     "0x0000000000000000\n";
	return r;
}

// The path below ROOT/devices: pci0000:00/0000:00:1e.0/0000:05:00.0.
std::string device_path(const PciFn &f, const std::vector<PciFn> &fns,
			int depth = 0)
{
	// A bridge whose secondary bus leads back to itself would otherwise recurse without end.
	if (depth > 16)
		throw std::runtime_error("bridges form a loop");
	// Bus 0 hangs directly off the host bridge, so the recursion ends here.
	if (f.bus == 0)
		return text("pci%04x:00", (unsigned)f.domain) + "/" +
		       pci_address(f);
	for (const PciFn &b : fns)
		if (b.domain == f.domain && b.secondary == f.bus)
			return device_path(b, fns, depth + 1) + "/" +
			       pci_address(f);
	throw std::runtime_error("no bridge to the bus of " + pci_address(f));
}

void link(const std::string &target, const std::string &path)
{
	// The target is stored as given and need not exist, but the link's directory must, and a name
	// already taken is an error.
	if (symlink(target.c_str(), path.c_str()) != 0)
		throw std::runtime_error("symlink " + path);
}

// "../" once for every directory between ROOT and the link's directory.
std::string up_to_root(const std::string &rel_dir)
{
	// The first "../" stands for the part before any slash: "devices/pci0000:00/0000:00:05.0" has
	// two slashes and gives "../../../".
	std::string up = "../";
	for (char c : rel_dir)
		if (c == '/')
			up += "../";
	return up;
}

} // namespace

std::string pci_address(const PciFn &f)
{
	char buf[32];

	snprintf(buf, sizeof(buf), "%04x:%02x:%02x.%x", (unsigned)f.domain,
		 (unsigned)f.bus, (unsigned)f.dev, (unsigned)f.fn);
	return buf;
}

void lay_out_sysfs(const std::vector<PciFn> &fns, const std::string &root)
{
	write_file(root + "/bus/pci/drivers_autoprobe", "1\n");
	// mkdir makes one level only, so the write above has to come first. It also fails on an
	// existing directory, so a root can be laid out just once.
	if (mkdir((root + "/bus/pci/devices").c_str(), 0755) != 0)
		throw std::runtime_error("mkdir " + root + "/bus/pci/devices");
	for (const PciFn &f : fns) {
		std::string rel = "devices/" + device_path(f, fns);
		std::string dir = root;
		dir += "/" + rel;
		std::string up = up_to_root(rel);

		write_file(dir + "/vendor", text("0x%04x\n", f.vendor));
		write_file(dir + "/device", text("0x%04x\n", f.device));
		write_file(dir + "/subsystem_vendor",
			   text("0x%04x\n", f.subvendor));
		write_file(dir + "/subsystem_device",
			   text("0x%04x\n", f.subdevice));
		write_file(dir + "/class", text("0x%06x\n", f.cls));
		write_file(dir + "/revision", "0x01\n");
		write_file(dir + "/irq", f.secondary >= 0 ? "0\n" : "11\n");
		write_file(dir + "/config", config(f, fns));
		write_file(dir + "/resource", resource(f));
		link(up + "bus/pci", dir + "/subsystem");
		// bus/pci/devices lies three levels below ROOT; a driver's directory, further down, lies
		// four.
		link("../../../" + rel,
		     root + "/bus/pci/devices/" + pci_address(f));
		if (f.driver.empty())
			continue;
		std::string drv = root + "/bus/pci/drivers/" + f.driver;
		// Written before the links because the driver's directory must exist to hold one.
		write_file(drv + "/bind", "");
		link(up + "bus/pci/drivers/" + f.driver, dir + "/driver");
		link("../../../../" + rel, drv + "/" + pci_address(f));
	}
}

std::string sysfs_dir(const std::vector<PciFn> &fns, const PciFn &f,
		      const std::string &root)
{
	return root + "/devices/" + device_path(f, fns);
}

namespace
{

// A link at ROOT/REL_LINK to ROOT/REL_TARGET, relative as sysfs makes it.
void link_in(const std::string &root, const std::string &rel_target,
	     const std::string &rel_link)
{
	// For "class/sound/card0" the directory is "class/sound", so the target gets "../../" in
	// front.
	std::string dir = rel_link.substr(0, rel_link.rfind('/'));
	link(up_to_root(dir) + rel_target, root + "/" + rel_link);
}

std::string below(const std::string &root, const std::string &path)
{
	// Comparing with the slash included keeps "/tmp/r2/x" from passing as below "/tmp/r".
	if (path.compare(0, root.size() + 1, root + "/") != 0)
		throw std::runtime_error(path + " is not under " + root);
	return path.substr(root.size() + 1);
}

} // namespace

void lay_out_sound(const std::string &dir, int number, const std::string &id,
		   const std::vector<std::string> &pcms, unsigned first_minor,
		   const std::string &root)
{
	const std::string n = std::to_string(number);
	const std::string card = dir + "/sound/card" + n;
	const std::string rel = below(root, card);
	unsigned minor = first_minor;

	write_file(card + "/id", id + "\n");
	write_file(card + "/number", n + "\n");
	// Gives the class directory a file so that it exists before links go into it.
	write_file(root + "/class/sound/.keep", "");
	link_in(root, rel, "class/sound/card" + n);
	// The control device comes first and takes FIRST_MINOR: from 32 with two PCMs, the minors are
	// 32, 33 and 34. Cards sharing a tree need ranges that do not overlap.
	std::vector<std::string> devices = { "controlC" + n };
	for (const std::string &p : pcms)
		devices.push_back(p);
	for (const std::string &d : devices) {
		std::string dev = card, target = rel, name = "class/sound/";
		dev.append("/").append(d).append("/dev");
		target.append("/").append(d);
		name += d;
		write_file(dev, "116:" + std::to_string(minor++) + "\n");
		link_in(root, target, name);
	}
}

void lay_out_rc(const std::string &dir, int number,
		const std::string &protocols, int input,
		const std::string &root)
{
	const std::string rc = dir + "/rc/rc" + std::to_string(number);

	write_file(rc + "/protocols", protocols);
	write_file(root + "/class/rc/.keep", "");
	link_in(root, below(root, rc), "class/rc/rc" + std::to_string(number));
	if (input < 0)
		return;
	// Input and event share one number, and the minor follows from it: input 5 gives event5 with
	// 13:69.
	const std::string in = rc + "/input" + std::to_string(input);
	write_file(in + "/name", "rc remote\n");
	write_file(in + "/event" + std::to_string(input) + "/dev",
		   "13:" + std::to_string(64 + input) + "\n");
}

std::string lay_out_i2c_client(const std::string &dir, int bus, unsigned addr,
			       const std::string &name,
			       const std::string &driver,
			       const std::string &root)
{
	char client[32];

	// The bus is decimal and the address four hex digits: bus 1, address 0x47 is "1-0047".
	snprintf(client, sizeof(client), "%d-%04x", bus, addr);
	const std::string adapter = dir + "/i2c-" + std::to_string(bus);
	std::string c = adapter + "/" + client;
	write_file(c + "/name", name + "\n");
	if (!driver.empty()) {
		write_file(root + "/bus/i2c/drivers/" + driver + "/.keep", "");
		link_in(root, "bus/i2c/drivers/" + driver,
			below(root, c) + "/driver");
	}
	// The client's directory can serve as DIR for lay_out_rc.
	return c;
}
