// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/system.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/listing.h"
#include "model/update.h"
#include "shared/file_io.h"
#include "shared/root_path.h"

namespace tvcards
{

std::string remover(const std::string &path)
{
	struct stat st;

	if (root_stat(path, st, false) != 0 || S_ISREG(st.st_mode))
		return "";
	return S_ISDIR(st.st_mode) ? "rm -r" : "rm";
}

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

std::string path_in(const std::string &dir, const std::string &name)
{
	std::string p = dir;

	p += '/';
	p += name;
	return p;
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

const PciIds *pci_ids(System &sys)
{
	if (!sys.ids_read) {
		sys.ids_read = true;
		if (Error e = read_pci_ids_file(sys.pci_ids, sys.ids))
			sys.ids_error = e.text();
	}
	return sys.ids_error.empty() ? &sys.ids : nullptr;
}

} // namespace tvcards
