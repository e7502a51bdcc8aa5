// SPDX-License-Identifier: GPL-2.0-or-later
#include "sysfs_tree.h"

#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_etc.h"

namespace
{

std::string text(const char *fmt, unsigned v)
{
	char buf[32];

	snprintf(buf, sizeof(buf), fmt, v);
	return buf;
}

void put16(std::string &c, size_t at, unsigned v)
{
	c[at] = (char)(v & 0xff);
	c[at + 1] = (char)(v >> 8);
}

bool multifunction(const PciFn &f, const std::vector<PciFn> &fns)
{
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
	c[0x09] = (char)(f.cls & 0xff);
	c[0x0a] = (char)((f.cls >> 8) & 0xff);
	c[0x0b] = (char)(f.cls >> 16);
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
	if (depth > 16)
		throw std::runtime_error("bridges form a loop");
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
	if (symlink(target.c_str(), path.c_str()) != 0)
		throw std::runtime_error("symlink " + path);
}

// "../" once for every directory between ROOT and the link's directory.
std::string up_to_root(const std::string &rel_dir)
{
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
		link("../../../" + rel,
		     root + "/bus/pci/devices/" + pci_address(f));
		if (f.driver.empty())
			continue;
		std::string drv = root + "/bus/pci/drivers/" + f.driver;
		write_file(drv + "/bind", "");
		link(up + "bus/pci/drivers/" + f.driver, dir + "/driver");
		link("../../../../" + rel, drv + "/" + pci_address(f));
	}
}

namespace
{

// The function's directory below SYS/devices, as its bus link names it.
std::string function_dir(const std::string &sys, const std::string &address)
{
	char buf[4096];
	const std::string link = sys + "/bus/pci/devices/" + address;
	const ssize_t n = readlink(link.c_str(), buf, sizeof(buf) - 1);

	if (n <= 0)
		throw std::runtime_error("readlink " + link);
	std::string target(buf, (size_t)n);
	const size_t at = target.find("devices/");
	if (at == std::string::npos)
		throw std::runtime_error("not a device link: " + link);
	return target.substr(at);
}

} // namespace

void lay_out_dvb(const std::string &sys, const std::string &address,
		 int adapter, unsigned minor)
{
	const std::string rel = function_dir(sys, address);
	const std::string a = std::to_string(adapter);

	for (const char *type : { "frontend", "demux", "dvr" }) {
		const std::string name = "dvb" + a + "." + type + "0";
		const std::string dir = rel + "/dvb/" + name;
		const std::string number = std::to_string(minor++);
		write_file(sys + "/" + dir + "/dev", "212:" + number + "\n");
		write_file(sys + "/" + dir + "/uevent",
			   "MAJOR=212\nMINOR=" + number +
				   "\nDEVNAME=dvb/adapter" + a + "/" + type +
				   "0\nDVB_ADAPTER_NUM=" + a +
				   "\nDVB_DEVICE_TYPE=" + type +
				   "\nDVB_DEVICE_NUM=0\n");
		link(up_to_root(dir) + "class/dvb",
		     sys + "/" + dir + "/subsystem");
		link("../../../" + address, sys + "/" + dir + "/device");
		write_file(sys + "/class/dvb/.keep", "");
		link("../../" + dir, sys + "/class/dvb/" + name);
	}
}

void lay_out_i2c_client(const std::string &sys, const std::string &address,
			int bus, unsigned addr, const std::string &name,
			const std::string &driver)
{
	const std::string rel = function_dir(sys, address);
	const std::string adapter = "i2c-" + std::to_string(bus);
	const std::string client =
		std::to_string(bus) + "-" + text("%04x", addr);
	const std::string dir = rel + "/" + adapter + "/" + client;

	if (access((sys + "/" + rel + "/" + adapter + "/name").c_str(), F_OK) !=
	    0)
		write_file(sys + "/" + rel + "/" + adapter + "/name",
			   address + "\n");
	write_file(sys + "/" + dir + "/name", name + "\n");
	write_file(sys + "/" + dir + "/modalias", "i2c:" + name + "\n");
	write_file(sys + "/bus/i2c/devices/.keep", "");
	link("../../../" + dir, sys + "/bus/i2c/devices/" + client);
	if (driver.empty())
		return;
	write_file(sys + "/bus/i2c/drivers/" + driver + "/.keep", "");
	link(up_to_root(dir) + "bus/i2c/drivers/" + driver,
	     sys + "/" + dir + "/driver");
	link("../../../../" + dir,
	     sys + "/bus/i2c/drivers/" + driver + "/" + client);
}
