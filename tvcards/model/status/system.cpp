// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/listing.h"
#include "model/update.h"
#include "shared/file_io.h"
#include "shared/root_path.h"

namespace tvcards
{

// The answer is the command alone, and the caller adds the path. Nothing is returned where
// root_stat fails or finds a regular file.
std::string remover(const std::string &path)
{
	struct stat st;

	if (root_stat(path, st, false) != 0 || S_ISREG(st.st_mode))
		return "";
	return S_ISDIR(st.st_mode) ? "rm -r" : "rm";
}

// Tries the open itself rather than reading mode bits, so the kernel decides. Any failure other
// than EACCES or EPERM, such as a missing file, gives false.
bool denied(const std::string &path)
{
	// O_NONBLOCK keeps the open from waiting for a writer when PATH is a FIFO.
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
	// The entry is made before the read, so a list that fails is kept with its error and not tried
	// again. References into a std::map outlive later insertions, so callers may hold one list
	// while asking for another.
	AliasList &l = sys.alias_lists[path];
	if (Error e = read_alias_file(path, l.aliases, l.class_lines))
		l.error = e.text();
	return l;
}

const LocalCards &local_cards(System &sys, int family)
{
	LocalCards &l = sys.local[family];
	std::vector<std::string> notes;

	if (l.read)
		return l;
	// Set before the read: a listing that fails is not read again, and its error stays in l. The
	// notes are dropped here.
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
	// Also the way out when /lib/modules cannot be read: kernels is then empty too, and
	// kernels_error tells the two cases apart.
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
	// After a failed read each later call gives nullptr as well; the reason is in sys.ids_error.
	return sys.ids_error.empty() ? &sys.ids : nullptr;
}

// The log records must be in sys.boards before the first call, since what is parsed then is kept
// for the run.
const FunctionLog &function_log(System &sys)
{
	if (!sys.functions_read) {
		sys.functions_read = true;
		sys.functions = parse_function_log(sys.boards.log.records);
	}
	return sys.functions;
}

std::vector<std::string> card_functions(System &sys, const std::string &address)
{
	// Keeps the dot: 0000:05:00.1 gives "0000:05:00.", which every function of that slot starts
	// with.
	const std::string slot = address.substr(0, address.rfind('.') + 1);
	std::vector<std::string> v;

	if (!sys.devices_read) {
		sys.devices_read = true;
		DIR *d = opendir(
			root_resolve(sys.prefix + "/sys/bus/pci/devices")
				.c_str());
		for (struct dirent *e; d && (e = readdir(d));)
			if (e->d_name[0] != '.')
				sys.devices.push_back(e->d_name);
		if (d)
			closedir(d);
		std::sort(sys.devices.begin(), sys.devices.end());
	}
	// In the sorted list the names with this prefix stand together, and lower_bound finds the
	// first, so the walk ends at the first name without it.
	for (auto it = std::lower_bound(sys.devices.begin(), sys.devices.end(),
					slot);
	     it != sys.devices.end() && it->rfind(slot, 0) == 0; ++it)
		v.push_back(*it);
	return v;
}

std::string sysfs_module_name(std::string module)
{
	std::replace(module.begin(), module.end(), '-', '_');
	return module;
}

bool module_loaded(System &sys, const std::string &module)
{
	struct stat st;

	return root_stat(sys.prefix + "/sys/module/" +
				 sysfs_module_name(module),
			 st) == 0;
}

// Adds to OUT without clearing it. An empty START matches every entry, "." and ".." among them.
bool dir_entries(const std::string &dir, const char *start,
		 std::vector<std::string> &out, std::string &error)
{
	struct dirent **names;
	const int n =
		scandir(root_resolve(dir).c_str(), &names, nullptr, alphasort);

	if (n < 0) {
		if (errno == ENOENT)
			return true;
		error = dir + ": " + strerror(errno);
		return false;
	}
	for (int i = 0; i < n; i++) {
		const std::string name = names[i]->d_name;
		if (name.rfind(start, 0) == 0)
			out.push_back(name);
		free(names[i]);
	}
	free(names);
	return true;
}

// Only a successful read is kept; after an error the next call tries again. OUT points into the
// map and stays valid while other functions are added.
bool function_entries(System &sys, const std::string &fn,
		      const std::vector<std::string> *&out, std::string &error)
{
	auto it = sys.function_dirs.find(fn);

	if (it == sys.function_dirs.end()) {
		std::vector<std::string> names;
		if (!dir_entries(sys.prefix + "/sys/bus/pci/devices/" + fn, "",
				 names, error))
			return false;
		it = sys.function_dirs.emplace(fn, std::move(names)).first;
	}
	out = &it->second;
	return true;
}

} // namespace tvcards
