// SPDX-License-Identifier: GPL-2.0-or-later
#include "pcinames.h"

#ifdef TVCARDS_HAVE_LIBPCI
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <pci/pci.h>
}
#endif

namespace
{

bool names_on = true;
std::string names_error;

#ifdef TVCARDS_HAVE_LIBPCI
// A missing or unreadable ID file means numbers only, not a message. The
// callbacks are libpci's, hence C variadics; noreturn is spelled the GNU
// way because libpci's pointer type carries it.
void quiet(char *, ...) // NOLINT(cert-dcl50-cpp)
{
}

// libpci's error callback must not return. It leaves the lookup by a jump
// back into lookup_c, over libpci's C frames only, and the names are off
// from then on: a bad line in the ID file costs the names, not the command.
jmp_buf lookup_jump;
char lookup_message[512];

__attribute__((noreturn)) void fail(char *msg, ...) // NOLINT(cert-dcl50-cpp)
{
	va_list ap;

	va_start(ap, msg);
	vsnprintf(lookup_message, sizeof(lookup_message), msg, ap);
	va_end(ap);
	longjmp(lookup_jump, 1); // NOLINT(cert-err52-cpp)
}

struct pci_access *access_names()
{
	static struct pci_access *pacc;

	if (pacc == nullptr) {
		pacc = pci_alloc();
		// pci_init would fill these in, but it also probes the
		// bus, which names do not need.
		pacc->error = fail;
		pacc->warning = quiet;
		pacc->debug = quiet;
	}
	return pacc;
}

// Identifiers beyond 16 bits are not PCI identifiers and have no name.
bool pci_id(int32_t id)
{
	return id > 0 && id <= 0xffff;
}

// Nothing with a destructor lives here, so the jump out of libpci skips
// none. False when libpci failed.
bool lookup_c(struct pci_access *pacc, char *buf, size_t size, int flags,
	      int32_t a, int32_t b, int32_t c, int32_t d, char **name)
{
	if (setjmp(lookup_jump) != 0) // NOLINT(cert-err52-cpp)
		return false;
	*name = pci_lookup_name(pacc, buf, (int)size, flags, a, b, c, d);
	return true;
}

std::string lookup(int flags, int32_t a, int32_t b, int32_t c, int32_t d)
{
	char buf[256];
	char *name = nullptr;

	// No DNS and no udev database: the same names on every machine
	// that has the same pci.ids.
	flags |= PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB;
	if (!lookup_c(access_names(), buf, sizeof(buf), flags, a, b, c, d,
		      &name)) {
		names_on = false;
		names_error = lookup_message;
		while (!names_error.empty() && names_error.back() == '\n')
			names_error.pop_back();
		return "";
	}
	return name ? name : "";
}
#endif

} // namespace

bool pci_names_built_in()
{
#ifdef TVCARDS_HAVE_LIBPCI
	return true;
#else
	return false;
#endif
}

void pci_names_off()
{
	names_on = false;
}

std::string pci_names_error()
{
	return names_error;
}

void pci_names_use_file(const std::string &file)
{
#ifdef TVCARDS_HAVE_LIBPCI
	// libpci frees the copy when it is done with it.
	pci_set_name_list_path(access_names(), strdup(file.c_str()), 1);
#else
	(void)file;
#endif
}

std::string libpci_ids_file()
{
#ifdef TVCARDS_HAVE_LIBPCI
	// An access of its own, as allocated: the one for names may have
	// been told another file.
	struct pci_access *a = pci_alloc();
	std::string file = a->id_file_name ? a->id_file_name : "";

	pci_cleanup(a);
	return file;
#else
	return "";
#endif
}

std::string pci_vendor_name(int32_t vendor)
{
#ifdef TVCARDS_HAVE_LIBPCI
	if (names_on && pci_id(vendor))
		return lookup(PCI_LOOKUP_VENDOR, vendor, 0, 0, 0);
#else
	(void)vendor;
#endif
	return "";
}

std::string pci_device_name(int32_t vendor, int32_t device)
{
#ifdef TVCARDS_HAVE_LIBPCI
	if (names_on && pci_id(vendor) && pci_id(device))
		return lookup(PCI_LOOKUP_DEVICE, vendor, device, 0, 0);
#else
	(void)vendor;
	(void)device;
#endif
	return "";
}

std::string pci_subsystem_name(int32_t vendor, int32_t device,
			       int32_t subvendor, int32_t subdevice)
{
#ifdef TVCARDS_HAVE_LIBPCI
	if (names_on && pci_id(vendor) && pci_id(device) && pci_id(subvendor) &&
	    pci_id(subdevice))
		return lookup(PCI_LOOKUP_SUBSYSTEM | PCI_LOOKUP_DEVICE, vendor,
			      device, subvendor, subdevice);
#else
	(void)vendor;
	(void)device;
	(void)subvendor;
	(void)subdevice;
#endif
	return "";
}

std::string pci_names_text(int32_t vendor, int32_t device, int32_t subvendor,
			   int32_t subdevice)
{
	std::string s = pci_vendor_name(vendor);
	std::string dev = pci_device_name(vendor, device);
	std::string sub =
		pci_subsystem_name(vendor, device, subvendor, subdevice);

	if (!dev.empty())
		s += (s.empty() ? "" : " ") + dev;
	if (!sub.empty())
		s += " [" + sub + "]";
	return s;
}
