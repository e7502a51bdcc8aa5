// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/update.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <map>
#include <sys/stat.h>

#include "model/listing.h"
#include "model/pciids.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/marks.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

const char update_mark[] = TVCARDS_UPDATE_MARK;
static_assert(offsetof(TVSETFILEHEAD, info) == TVCARDS_UPDATE_MARK_AT,
	      "the mark is where the packages' scripts look for it");
const char shipped_aliases[] = "/usr/share/tvdetect/modules.alias";

namespace
{

// Whether PATH is there to be read: THERE false, and no error, when it
// is not.
Error present(const std::string &path, bool &there)
{
	struct stat st;

	there = root_stat(path, st) == 0;
	if (there || errno == ENOENT || errno == ENOTDIR)
		return Error();
	return errno_error(path, errno);
}

// Whether the kernel K under DIR (ROOT/lib/modules) is installed: its alias
// list is there, and so is one of the files its package owns. depmod's
// modules.* files outlive the package (Debian removes them on purge only,
// after the removal hooks have run), so they alone do not count.
Error installed_kernel(const std::string &dir, const std::string &k,
		       bool &installed)
{
	// What the package owns: kernel/ is its tree of modules.
	static const struct {
		const char *name;
		bool dir;
	} owned[] = { { "modules.order", false },
		      { "modules.builtin", false },
		      { "kernel", true } };
	const std::string base = dir + "/" + k + "/";
	struct stat st;
	bool there;

	installed = false;
	if (Error e = present(base + "modules.alias", there))
		return e;
	for (size_t i = 0; there && !installed && i < std::size(owned); i++) {
		const std::string path = base + owned[i].name;
		if (root_stat(path, st) == 0) {
			installed = S_ISDIR(st.st_mode) == owned[i].dir;
		} else if (errno != ENOENT && errno != ENOTDIR) {
			return errno_error(path, errno);
		}
	}
	return Error();
}

// DIR/KERNEL/modules.alias
std::string alias_list_path(const std::string &dir, const std::string &kernel)
{
	return dir + "/" + kernel + "/modules.alias";
}

// The alias lists of every installed kernel under DIR (ROOT/lib/modules)
// but those in EXCLUDE.
Error kernel_aliases(const std::string &dir,
		     const std::vector<std::string> &exclude,
		     std::vector<std::string> &kernels,
		     std::vector<Alias> &aliases)
{
	std::vector<Alias> one;

	if (Error e = installed_kernels(dir, exclude, kernels))
		return e;
	for (const std::string &k : kernels) {
		if (Error e = read_alias_file(alias_list_path(dir, k), one))
			return e;
		aliases.insert(aliases.end(), one.begin(), one.end());
	}
	return Error();
}

// The line of every card in a listing that parse_listing took, in order;
// the line of a directive, if one is there, in DIRECTIVE.
std::vector<int> card_lines(const std::string &text, int &directive)
{
	std::vector<int> lines;
	LineSplitter split(text);
	std::string line;

	directive = 0;
	while (split.next(line)) {
		size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos)
			continue;
		if (line[first] == '@' && directive == 0)
			directive = split.number();
		else if (line[first] != '#')
			lines.push_back(split.number());
	}
	return lines;
}

std::string half_pair_note(const std::string &path, int line,
			   const std::string &ids)
{
	return path + ":" + std::to_string(line) +
	       ": half a sub-identifier pair (" + ids +
	       "), which compares nothing: written as *";
}

// The table there now; MARKED when its header says update made it, SEALED
// when it is also as update made it.
Error read_table(TablePlan &t, bool &marked, bool &sealed)
{
	marked = sealed = false;
	if (Error e = present(t.path, t.existed))
		return e;
	if (!t.existed)
		return Error();
	if (Error e = read_whole_file(t.path, t.old))
		return e;
	update_made(t.old, marked, sealed);
	return Error();
}

// The alias lists the tables were made from, as a message names them.
std::string alias_lists(const std::string &root,
			const std::vector<std::string> &kernels)
{
	std::string names;

	if (kernels.empty())
		return root + shipped_aliases;
	if (kernels.size() == 1)
		return root + "/lib/modules/" + kernels[0] + "/modules.alias";
	for (const std::string &k : kernels)
		names += (names.empty() ? "{" : ",") + k;
	return root + "/lib/modules/" + names + "}/modules.alias";
}

// Whether the table there now holds a card tvdetect reads.
bool held_cards(const std::string &bytes)
{
	CardTable old;

	return split_table(bytes, old) && old.head.infonum > 0 &&
	       !old.records.empty();
}

std::string cut(const std::string &text, size_t width)
{
	return text.size() <= width ? text : text.substr(0, width);
}

// Whether DIR (ROOT/lib/modules) holds a directory of the kernel VERSION,
// whatever is left in it.
bool kernel_dir(const std::string &dir, const std::string &version)
{
	struct stat st;

	return version.find('/') == std::string::npos && version != "." &&
	       version != ".." && !version.empty() &&
	       root_stat(dir + "/" + version, st) == 0 && S_ISDIR(st.st_mode);
}

// A kernel to leave out of which nothing is there: a mistyped version, or
// one whose files are all gone already.
std::string not_installed_note(const std::string &root,
			       const std::string &version)
{
	return "-x " + quote_bytes(version) + ": no such kernel in " + root +
	       "/lib/modules, nothing left out";
}

} // namespace

std::string local_listing(const std::string &root, int family)
{
	return root + TVDETECT_LISTING_DIR "/" + tv_families[family].name +
	       ".list";
}

Error installed_kernels(const std::string &dir,
			const std::vector<std::string> &exclude,
			std::vector<std::string> &kernels)
{
	struct dirent **names;
	std::vector<std::string> found;
	bool installed;
	int n;

	kernels.clear();
	n = scandir(root_resolve(dir).c_str(), &names, nullptr, alphasort);
	if (n < 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return Error();
		return errno_error(dir, errno);
	}
	for (int i = 0; i < n; i++) {
		if (names[i]->d_name[0] != '.')
			found.emplace_back(names[i]->d_name);
		free(names[i]);
	}
	free(names);
	for (const std::string &k : found) {
		if (std::find(exclude.begin(), exclude.end(), k) !=
		    exclude.end())
			continue;
		if (Error e = installed_kernel(dir, k, installed))
			return e;
		if (installed)
			kernels.push_back(k);
	}
	std::sort(kernels.begin(), kernels.end(),
		  [](const std::string &a, const std::string &b) {
			  return strverscmp(a.c_str(), b.c_str()) > 0;
		  });
	return Error();
}

Error read_local_cards(const std::string &path,
		       std::vector<TVSETFILEINFO> &cards,
		       std::vector<int> &lines, std::vector<std::string> &notes)
{
	std::string text;
	std::map<Key, int> seen;
	CardTable local;
	bool there;
	int directive;

	cards.clear();
	lines.clear();
	if (Error e = present(path, there))
		return e;
	if (!there)
		return Error();
	if (Error e = read_whole_file(path, text))
		return e;
	text = without_byte_order_mark(text);
	std::vector<int> at = card_lines(text, directive);
	if (at.empty() && directive == 0)
		return Error();
	// A directive is refused for what it is, whatever is wrong with it,
	// unless a line before it is wrong already.
	Error bad = parse_listing(path, text, local);
	if (bad && (directive == 0 || bad.line < directive))
		return bad;
	if (directive != 0)
		return Error(path, directive,
			     "a local listing holds cards only, no directive");
	for (size_t i = 0; i < local.records.size(); i++) {
		TVSETFILEINFO &r = local.records[i];
		std::string ids =
			ids_text(r.vendor, r.device, r.subvendor, r.subdevice);
		if (comparable_sub_ids(r.subvendor, r.subdevice)) {
			notes.push_back(half_pair_note(path, at[i], ids));
			ids += " (half a pair, so *)";
		}
		auto done = seen.emplace(key_of(r), at[i]);
		if (!done.second)
			return Error(
				path, at[i],
				ids + " is given already on line " +
					std::to_string(done.first->second));
	}
	cards = local.records;
	lines = at;
	return Error();
}

void update_made(const std::string &bytes, bool &marked, bool &sealed)
{
	CardTable table;

	marked = sealed = false;
	if (!split_table(bytes, table))
		return;
	const std::string info =
		field_text(table.head.info, sizeof(table.head.info));
	const std::string seal = update_seal(bytes);
	marked = info.rfind(update_mark, 0) == 0;
	sealed =
		marked && info.size() >= seal.size() &&
		info.compare(info.size() - seal.size(), seal.size(), seal) == 0;
}

std::string update_seal(const std::string &table)
{
	const size_t head = sizeof(TVSETFILEHEAD);
	const size_t count = offsetof(TVSETFILEHEAD, info);
	uint32_t h = 2166136261u;
	char buf[16];

	for (size_t i = 0; i < table.size(); i++)
		if (i < count || i >= head)
			h = (h ^ (unsigned char)table[i]) * 16777619u;
	// Folded to 24 bits: six digits leave the text room for the kernels.
	snprintf(buf, sizeof(buf), " #%06x",
		 (unsigned)((h >> 24 ^ h) & 0xffffff));
	return buf;
}

std::string update_info(const std::vector<std::string> &kernels,
			const std::string &pci_ids_version)
{
	const size_t room = sizeof(TVSETFILEHEAD::info) - 1 - 8;
	std::string tail = ", pci.ids";
	std::string head = update_mark, what;
	size_t n = kernels.size(), k;

	if (!pci_ids_version.empty())
		tail += " " + pci_ids_version;
	if (n == 0)
		return cut(head + "shipped aliases" + tail, room);
	for (k = n; k > 0; k--) {
		what.clear();
		for (size_t i = 0; i < k; i++)
			what += (i ? " " : "") + kernels[i];
		if (k < n)
			what += " +" + std::to_string(n - k);
		if (head.size() + what.size() + tail.size() <= room)
			return head.append(what).append(tail);
	}
	what = std::to_string(n) + (n == 1 ? " kernel" : " kernels");
	return cut(head + what + tail, room);
}

Error plan_update(const UpdateSources &src, bool force, UpdatePlan &plan)
{
	const std::string &root = src.root;
	std::vector<Alias> aliases;
	CardTable made[INFILE_NUM];
	PciIds ids;
	bool marked, sealed;

	plan.kernels.clear();
	plan.notes.clear();
	for (const std::string &v : src.exclude_kernels)
		if (!kernel_dir(root + "/lib/modules", v))
			plan.notes.push_back(not_installed_note(root, v));
	if (Error e = kernel_aliases(root + "/lib/modules", src.exclude_kernels,
				     plan.kernels, aliases))
		return e;
	if (plan.kernels.empty()) {
		if (Error e = read_alias_file(root + shipped_aliases, aliases))
			return e;
	}
	// The shipped list is there for these three drivers alone.
	if (plan.kernels.empty() && aliases.empty())
		return Error(root + shipped_aliases,
			     "no PCI alias of bttv, cx8800 or saa7134");
	if (Error e = read_pci_ids_file(src.pci_ids, ids))
		return e;
	make_tables(aliases, ids, src.pci_ids,
		    update_info(plan.kernels, ids.version), made);

	for (int f = 0; f < INFILE_NUM; f++) {
		TablePlan &t = plan.tables[f];
		std::vector<TVSETFILEINFO> cards;
		std::vector<int> lines;
		std::map<Key, TVSETFILEINFO> records;

		if (Error e = read_local_cards(local_listing(root, f), cards,
					       lines, plan.notes))
			return e;
		for (const TVSETFILEINFO &r : made[f].records)
			records.emplace(key_of(r), r);
		// A local card takes the place of the one made with its
		// identifiers.
		for (const TVSETFILEINFO &r : cards)
			records[key_of(r)] = r;
		t.table = made[f];
		t.table.records.clear();
		for (const auto &r : records)
			t.table.records.push_back(r.second);
		t.table.head.infonum = (int32_t)t.table.records.size();
		const std::string info = field_text(t.table.head.info,
						    sizeof(t.table.head.info)) +
					 update_seal(join_table(t.table));
		info.copy(t.table.head.info,
			  std::min(info.size(), sizeof(t.table.head.info) - 1));
		t.bytes = join_table(t.table);

		t.path = root + tv_families[f].table;
		if (Error e = read_table(t, marked, sealed))
			return e;
		// A file shorter than a header is no one's table (an
		// interrupted copy, a truncation), as an empty hardware list is
		// no one's to hwconf -o.
		if (t.existed && t.old == t.bytes)
			t.fate = TableFate::same;
		else if (t.existed && !sealed && !force &&
			 t.old.size() >= sizeof(TVSETFILEHEAD))
			t.fate = marked ? TableFate::changed : TableFate::kept;
		else
			t.fate = TableFate::write;
		t.emptied.clear();
		if (t.fate == TableFate::write && t.table.records.empty() &&
		    held_cards(t.old))
			t.emptied = no_alias_text(
				alias_lists(root, plan.kernels), f, t.path);
	}
	return Error();
}

Error write_update(const UpdatePlan &plan, Replacement &r)
{
	std::vector<FileChange> set;

	for (const TablePlan &t : plan.tables) {
		if (t.fate != TableFate::write)
			continue;
		FileChange c;
		c.path = t.path;
		c.bytes = t.bytes;
		c.before = t.existed ? Before::held : Before::absent;
		c.old = t.old;
		set.push_back(c);
	}
	r = Replacement();
	if (set.empty())
		return Error();
	return replace_files(set, r);
}

} // namespace tvcards
