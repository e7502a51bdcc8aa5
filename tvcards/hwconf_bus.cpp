// SPDX-License-Identifier: GPL-2.0-or-later
#include "hwconf.h"

#ifdef TVCARDS_HAVE_LIBPCI
#include <algorithm>
#include <cctype>
#include <cerrno>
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

#ifdef TVCARDS_HAVE_LIBPCI
namespace
{

// libpci's messages, in the tool's form. Its callbacks are C variadics; an
// error must not return, and nothing has been written when one comes.
void vsay(const char *msg, va_list ap)
{
	char buf[512];

	vsnprintf(buf, sizeof(buf), msg, ap);
	buf[0] = (char)tolower((unsigned char)buf[0]);
	fprintf(stderr, "tvcards: %s\n", buf);
}

// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((noreturn)) void bus_error(char *msg, ...)
{
	va_list ap;

	va_start(ap, msg);
	vsay(msg, ap);
	va_end(ap);
	exit(1);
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

PciFunction function_of(struct pci_dev *d)
{
	PciFunction f;
	const char *driver;

	pci_fill_info(d, fill);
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

bool read_pci_bus(const std::string &sysfs, std::vector<PciFunction> &fns,
		  std::string &err)
{
	std::string path = sysfs + "/bus/pci";
	std::string devices = path + "/devices";
	struct pci_access *pacc;
	struct stat st;

	// libpci ends the process on a tree it cannot open; this is the
	// usual way to meet one, and it deserves a plain failure.
	if (stat(devices.c_str(), &st) != 0) {
		err = devices + ": " + strerror(errno);
		return false;
	}
	pacc = pci_alloc();
	pacc->error = bus_error;
	pacc->warning = bus_warning;
	pacc->debug = bus_debug;
	pacc->method = PCI_ACCESS_SYS_BUS_PCI;
	std::vector<char> name(std::begin("sysfs.path"),
			       std::end("sysfs.path"));
	std::vector<char> value(path.begin(), path.end());
	value.push_back('\0');
	pci_set_param(pacc, name.data(), value.data());
	pci_init(pacc);
	pci_scan_bus(pacc);
	fns.clear();
	for (struct pci_dev *d = pacc->devices; d; d = d->next)
		fns.push_back(function_of(d));
	pci_cleanup(pacc);
	std::sort(fns.begin(), fns.end(), bus_order);
	return true;
}

#else

bool read_pci_bus(const std::string &, std::vector<PciFunction> &,
		  std::string &err)
{
	err = "built without libpci, cannot read the PCI bus";
	return false;
}

#endif
