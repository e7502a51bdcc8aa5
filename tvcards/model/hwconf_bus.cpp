// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hwconf.h"
#include "shared/text.h"

#ifdef TVCARDS_HAVE_LIBPCI
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <tuple>
extern "C" {
#include <pci/pci.h>
}
#endif

namespace tvcards
{

#ifdef TVCARDS_HAVE_LIBPCI
namespace
{

// libpci's messages, in the tool's form. Its callbacks are C variadics.
// Names in sysfs are anyone's, so the message is made printable.
void vsay(const char *msg, va_list ap)
{
	char buf[512];

	vsnprintf(buf, sizeof(buf), msg, ap);
	buf[0] = (char)tolower((unsigned char)buf[0]);
	fprintf(stderr, "tvcards: %s\n", printable(buf).c_str());
}

// An error must not return: it jumps back into scan_c, over libpci's C
// frames only, and the bus is then not known, with libpci's message.
jmp_buf scan_jump;
char scan_message[512];

// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((noreturn)) void bus_error(char *msg, ...)
{
	va_list ap;

	va_start(ap, msg);
	vsnprintf(scan_message, sizeof(scan_message), msg, ap);
	va_end(ap);
	scan_message[0] = (char)tolower((unsigned char)scan_message[0]);
	longjmp(scan_jump, 1); // NOLINT(cert-err52-cpp)
}

void bus_warning(char *msg, ...) // NOLINT(cert-dcl50-cpp)
{
	va_list ap;

	va_start(ap, msg);
	vsay(msg, ap);
	va_end(ap);
}

void bus_debug(char *, ...) // NOLINT(cert-dcl50-cpp)
{
}

const int fill =
	PCI_FILL_IDENT | PCI_FILL_CLASS | PCI_FILL_SUBSYS | PCI_FILL_DRIVER;

// The whole scan, every function's fields filled in, with nothing that
// has a destructor alive, so that the jump out of libpci skips none. Null
// when libpci failed.
struct pci_access *scan_c(char *path)
{
	struct pci_access *volatile pacc = nullptr;
	char name[] = "sysfs.path";

	if (setjmp(scan_jump) != 0) { // NOLINT(cert-err52-cpp)
		struct pci_access *failed = pacc;
		// What libpci had made is given back; should that fail too,
		// the jump lands here again, and it is left.
		pacc = nullptr;
		if (failed != nullptr &&
		    setjmp(scan_jump) == 0) // NOLINT(cert-err52-cpp)
			pci_cleanup(failed);
		return nullptr;
	}
	pacc = pci_alloc();
	pacc->error = bus_error;
	pacc->warning = bus_warning;
	pacc->debug = bus_debug;
	pacc->method = PCI_ACCESS_SYS_BUS_PCI;
	pci_set_param(pacc, name, path);
	pci_init(pacc);
	pci_scan_bus(pacc);
	for (struct pci_dev *d = pacc->devices; d; d = d->next)
		pci_fill_info(d, fill);
	return pacc;
}

PciFunction function_of(struct pci_dev *d)
{
	PciFunction f;
	const char *driver;

	f.domain = d->domain;
	f.bus = d->bus;
	f.dev = d->dev;
	f.fn = d->func;
	f.vendor = d->vendor_id;
	f.device = d->device_id;
	f.cls = d->device_class;
	f.subvendor = 0;
	f.subdevice = 0;
	if (d->known_fields & PCI_FILL_SUBSYS) {
		f.subvendor = d->subsys_vendor_id;
		f.subdevice = d->subsys_id;
	}
	driver = pci_get_string_property(d, PCI_FILL_DRIVER);
	if (driver)
		f.driver = driver;
	return f;
}

bool bus_order(const PciFunction &a, const PciFunction &b)
{
	return std::tie(a.domain, a.bus, a.dev, a.fn) <
	       std::tie(b.domain, b.bus, b.dev, b.fn);
}

} // namespace

Error read_pci_bus(const std::string &sysfs, std::vector<PciFunction> &fns)
{
	std::string path = sysfs + "/bus/pci";
	std::string devices = path + "/devices";
	struct pci_access *pacc;
	struct stat st;

	// libpci ends the process on a tree it cannot open; this is the
	// usual way to meet one, and it deserves a plain failure.
	if (stat(devices.c_str(), &st) != 0)
		return errno_error(devices, errno);
	std::vector<char> value(path.begin(), path.end());
	value.push_back('\0');
	pacc = scan_c(value.data());
	if (pacc == nullptr)
		return Error(scan_message);
	fns.clear();
	for (struct pci_dev *d = pacc->devices; d; d = d->next)
		fns.push_back(function_of(d));
	pci_cleanup(pacc);
	std::sort(fns.begin(), fns.end(), bus_order);
	return Error();
}

#else

Error read_pci_bus(const std::string &, std::vector<PciFunction> &)
{
	return Error("built without libpci, cannot read the PCI bus");
}

#endif

} // namespace tvcards
