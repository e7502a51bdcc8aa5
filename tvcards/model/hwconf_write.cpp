// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hwconf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/pcinames.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/marks.h"
#include "shared/root_path.h"

namespace tvcards
{

const char hwconf_mark[] = TVCARDS_HWCONF_MARK;

namespace
{

// Matched in order: a whole class before its base class.
const struct {
	uint16_t cls;
	uint16_t mask;
	const char *word;
} class_words[] = {
	{ 0x0400, 0xffff, "VIDEO" }, // multimedia video: TV cards
	{ 0x0401, 0xffff, "AUDIO" }, // multimedia audio
	{ 0x0403, 0xffff, "AUDIO" }, // HD audio
	{ 0x0600, 0xffff, "HOST" }, // host bridge
	{ 0x0c00, 0xffff, "FIREWIRE" }, // IEEE 1394
	{ 0x0c03, 0xffff, "USB" }, // USB controller
	{ 0x0100, 0xff00, "HD" }, // mass storage
	{ 0x0200, 0xff00, "NETWORK" }, // network
	{ 0x0300, 0xff00, "VIDEO" }, // display
	{ 0x0600, 0xff00, "BRIDGE" }, // other bridges
	{ 0x0700, 0xff00, "MODEM" }, // communication
};

std::string desc_of(const PciFunction &f)
{
	std::string vendor = pci_vendor_name(f.vendor);
	std::string device = pci_device_name(f.vendor, f.device);

	if (vendor.empty())
		vendor = "Vendor " + hex_id(f.vendor);
	if (device.empty())
		device = "Device " + hex_id(f.device);
	return vendor + "|" + device;
}

std::string block(const PciFunction &f)
{
	char buf[160];

	std::string b = std::string("-\nclass: ") + class_word(f.cls) +
			"\nbus: PCI\ndetached: 0\ndriver: " +
			(f.driver.empty() ? "unknown" : f.driver) +
			"\ndesc: \"" + desc_of(f) + "\"\n";
	// The widths are those of the lists hardware probes write.
	snprintf(buf, sizeof(buf),
		 "vendorId: %04x\ndeviceId: %04x\nsubVendorId: %04x\n"
		 "subDeviceId: %04x\npciType: 1\npcidom: %4x\npcibus: %2x\n"
		 "pcidev: %x\npcifn: %2x\n",
		 f.vendor, f.device, f.subvendor, f.subdevice,
		 (unsigned)f.domain, (unsigned)f.bus, (unsigned)f.dev,
		 (unsigned)f.fn);
	return b + buf;
}

// Whether PATH may be replaced (OURS): it is absent, empty, or marked, and
// not when it belongs to someone else. An Error when that cannot be told.
// An empty file is nobody's list: a touched one, left as it is, would
// never be replaced.
Error ours_or_absent(const std::string &path, bool &ours)
{
	std::string mark = std::string(hwconf_mark) + "\n";
	char line[sizeof(hwconf_mark) + 1];
	struct stat st;
	ssize_t n;
	int fd, e = 0;

	ours = false;
	// Not blocking: a FIFO reads as nothing at once, and is no one's
	// list to replace.
	fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0) {
		ours = errno == ENOENT;
		return ours ? Error() : write_error(path, strerror(errno));
	}
	if (fstat(fd, &st) != 0)
		e = errno;
	else if (S_ISDIR(st.st_mode))
		e = EISDIR;
	if (e != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return e != 0 ? write_error(path, strerror(e)) : Error();
	}
	do
		n = read(fd, line, mark.size());
	while (n < 0 && errno == EINTR);
	e = n < 0 ? errno : 0;
	close(fd);
	if (e != 0)
		return write_error(path, strerror(e));
	// Only a regular file is empty: /dev/null reads as nothing too.
	ours = n == 0 || std::string(line, (size_t)n) == mark;
	return Error();
}

} // namespace

const char *class_word(uint16_t cls)
{
	for (const auto &c : class_words)
		if ((cls & c.mask) == c.cls)
			return c.word;
	return "OTHER";
}

std::string hwconf_text(const std::vector<PciFunction> &fns)
{
	std::string text = std::string(hwconf_mark) + "\n";

	for (const PciFunction &f : fns)
		text += block(f);
	return text;
}

Error may_write_hwconf(const std::string &path, bool force)
{
	bool ours;

	if (force)
		return Error();
	if (Error e = ours_or_absent(path, ours))
		return e;
	if (ours)
		return Error();
	Error kept(path, "not written by tvcards hwconf, left as it is "
			 "(--force replaces it)");
	kept.status = TVCARDS_EXIT_KEPT;
	return kept;
}

Error write_hwconf(const std::string &path, const std::string &text, bool force,
		   Replacement &r)
{
	r = Replacement();
	if (Error e = may_write_hwconf(path, force))
		return e;
	return replace_file(path, text, r);
}

} // namespace tvcards
