// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/pcinames.h"

#ifdef TVCARDS_HAVE_LIBPCI
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/root_path.h"
extern "C" {
#include <pci/pci.h>
}
#endif

namespace tvcards
{

namespace
{

bool names_on = true;
std::string names_error;
// The ID file's name, and the /proc/self/fd name libpci is given for it.
std::string names_file, names_handed;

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

// NOLINTNEXTLINE(cert-dcl50-cpp)
__attribute__((noreturn)) void lookup_error(char *msg, ...)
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
		pacc->error = lookup_error;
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

// libpci opens its file by name, and a FIFO there would stop it for good.
// The file it would read (the name, else the name without ".gz", as it
// tries them) is opened here without blocking, and handed over as
// /proc/self/fd/N, held open, when it is a regular file; anything else
// there means numbers only.
void check_names_file()
{
	struct pci_access *pacc = access_names();
	std::string name = pacc->id_file_name ? pacc->id_file_name : "";
	struct stat st;
	int fd;

	if (name.size() > 3 && name.compare(name.size() - 3, 3, ".gz") == 0 &&
	    root_stat(name, st) != 0 && errno == ENOENT)
		name.erase(name.size() - 3);
	if (name.empty() || (root_stat(name, st) != 0 && errno == ENOENT))
		return;
	// Where it cannot be looked at, libpci meets what this met.
	fd = root_open(name, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return;
	if (fstat(fd, &st) != 0) {
		close(fd);
		return;
	}
	if (!S_ISREG(st.st_mode)) {
		names_on = false;
		names_error = name + ": not a regular file";
		close(fd);
		return;
	}
	const std::string self = "/proc/self/fd/" + std::to_string(fd);
	struct stat named;
	if (stat(self.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
	    named.st_dev == st.st_dev) {
		pci_set_name_list_path(pacc, strdup(self.c_str()), 1);
		names_file = name;
		names_handed = self;
	} else {
		close(fd);
	}
}

std::string lookup(int flags, int32_t a, int32_t b, int32_t c, int32_t d)
{
	static bool checked;
	char buf[256];
	char *name = nullptr;

	if (!checked) {
		checked = true;
		check_names_file();
		if (!names_on)
			return "";
	}

	// No DNS and no udev database: the same names on every machine
	// that has the same pci.ids.
	flags |= PCI_LOOKUP_NO_NUMBERS | PCI_LOOKUP_NO_HWDB;
	if (!lookup_c(access_names(), buf, sizeof(buf), flags, a, b, c, d,
		      &name)) {
		names_on = false;
		names_error = lookup_message;
		while (!names_error.empty() && names_error.back() == '\n')
			names_error.pop_back();
		// libpci names the file it was given; people know it by its
		// name.
		const size_t at = names_handed.empty()
					  ? std::string::npos
					  : names_error.find(names_handed);
		if (at != std::string::npos)
			names_error.replace(at, names_handed.size(),
					    names_file);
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

} // namespace tvcards
