// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/utsname.h>

#include "match_rule.h"
#include "model/pciids.h"
#include "model/pcinames.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// One field of a PCI alias, "KEY" then WIDTH hexadecimal digits or "*".
// STAR tells which it was.
Error alias_field(const std::string &p, size_t &pos, const char *key,
		  size_t width, int32_t &value, bool &star)
{
	size_t klen = strlen(key), i;
	uint32_t v = 0;

	// Told apart from a wrong key, so an alias cut short says which field it stopped before.
	if (pos >= p.size()) {
		return Error(
			std::string("malformed PCI alias, it ends before '") +
			key + "'");
	}
	if (p.compare(pos, klen, key) != 0) {
		return Error(std::string("malformed PCI alias, expected '") +
			     key + "' at '" + p.substr(pos) + "'");
	}
	pos += klen;
	star = pos < p.size() && p[pos] == '*';
	if (star) {
		pos++;
		value = 0;
		return Error();
	}
	for (i = 0; i < width; i++) {
		if (pos + i >= p.size() || xdigit_value(p[pos + i]) < 0)
			break;
		v = v * 16 + (uint32_t)xdigit_value(p[pos + i]);
	}
	if (i != width) {
		bool wild = p.find('*', pos) < pos + width;
		return Error(
			std::string(wild ? "wildcard inside" : "malformed") +
			" field '" + key + "' of the PCI alias");
	}
	pos += width;
	// Only the eight-digit fields hold identifiers; the class fields have two digits. 00001131
	// gives 0x1131 and passes, 00011131 is refused.
	if (width == 8 && v > 0xffff) {
		return Error(std::string("field '") + key +
			     "' of the PCI alias is " +
			     "not a 16-bit identifier");
	}
	value = (int32_t)v;
	return Error();
}

// The text is also a signal: parse_alias_lines compares an Error's message with it to know a class
// alias from a malformed one, so parse_pci_alias must return it unchanged.
const char alias_names_class[] =
	"the PCI alias names a class, which a card record cannot express";

Error parse_pci_alias(const std::string &p, Alias &a)
{
	// The caller has already checked the prefix; nothing here does.
	size_t pos = 4; // past "pci:"
	bool star;
	int32_t cls;

	if (Error e = alias_field(p, pos, "v", 8, a.vendor, star))
		return e;
	if (star) {
		return Error("wildcard vendor in the PCI alias");
	}
	if (Error e = alias_field(p, pos, "d", 8, a.device, star))
		return e;
	if (star) {
		return Error("wildcard device in the PCI alias");
	}
	if (!ids_usable(a.vendor, a.device)) {
		return Error("vendor or device 0 in the PCI alias");
	}
	// STAR is not looked at for the sub-identifiers: * and eight zeros both come out as 0, which
	// alias_binds takes as any.
	if (Error e = alias_field(p, pos, "sv", 8, a.subvendor, star))
		return e;
	if (Error e = alias_field(p, pos, "sd", 8, a.subdevice, star))
		return e;
	for (const char *key : { "bc", "sc", "i" }) {
		if (Error e = alias_field(p, pos, key, 2, cls, star))
			return e;
		if (!star)
			return Error(alias_names_class);
	}
	if (pos != p.size()) {
		return Error("malformed PCI alias, unexpected '" +
			     p.substr(pos) + "'");
	}
	return Error();
}

// Cuts TEXT to fit WIDTH bytes with a zero after it, never inside a UTF-8
// sequence.
std::string fit(const std::string &text, size_t width)
{
	size_t n = text.size();

	if (n < width)
		return text;
	// The byte at N is the first one cut. While it is a UTF-8 continuation byte (10xxxxxx) the cut
	// would split a character, so N moves back to the lead byte, which then goes too. With WIDTH
	// 5, "abc" and a two-byte letter make 5 bytes: N goes from 4 to 3 and "abc" is left.
	n = width - 1;
	while (n > 0 && ((unsigned char)text[n] & 0xc0) == 0x80)
		n--;
	while (n > 0 && text[n - 1] == ' ')
		n--;
	return text.substr(0, n);
}

std::string joined_names(const std::string &a, const std::string &b)
{
	if (a.empty() || b.empty())
		return a + b;
	return a + " " + b;
}

std::string card_name(const Key &k)
{
	int32_t v = k.vendor, d = k.device, sv = k.subvendor, sd = k.subdevice;
	std::string chip = pci_device_name(v, d);
	std::string board;

	if (sv == 0 && sd == 0)
		return chip;
	// A board is looked up only by a full pair. When it has no name, the chip's name stands in for
	// it after the subvendor's.
	if (sv != 0 && sd != 0)
		board = pci_subsystem_name(v, d, sv, sd);
	return joined_names(sv != 0 ? pci_vendor_name(sv) : "",
			    board.empty() ? chip : board);
}

TVSETFILEINFO make_record(const Key &k, int family)
{
	TVSETFILEINFO rec;
	std::string name = fit(card_name(k), sizeof(rec.cardname));

	// The copies below write no closing zero of their own when a name fills its room; it comes
	// from this clearing, together with the byte that fit() and the strncpy size leave free.
	memset(&rec, 0, sizeof(rec));
	rec.vendor = k.vendor;
	rec.device = k.device;
	rec.subvendor = k.subvendor;
	rec.subdevice = k.subdevice;
	name.copy(rec.cardname, name.size());
	strncpy(rec.drivername, tv_families[family].driver,
		sizeof(rec.drivername) - 1);
	return rec;
}

std::string info_text(const ImportSources &src, const PciIds &ids)
{
	// Used for the size of its info field only; it is not filled in or read.
	TVSETFILEHEAD head;
	std::string tail = ", pci.ids";
	std::string path = src.modules_alias;
	size_t room;

	if (!ids.version.empty())
		tail += " " + ids.version;
	// At most the field's size less one, so the subtraction for ROOM cannot go below zero.
	tail = fit(tail, sizeof(head.info));
	room = sizeof(head.info) - 1 - tail.size();
	// The end of a long path is kept and its start cut: with 30 bytes and ROOM 20, the last 17
	// follow "...". With ROOM 3 or less the path is dropped whole.
	if (path.size() > room)
		path = room > 3 ? "..." + path.substr(path.size() - room + 3)
				: "";
	return path + tail;
}

} // namespace

bool comparable_sub_ids(int32_t &subvendor, int32_t &subdevice)
{
	// A full pair, or one already 0, 0, is left as it is. 0x1131, 0 becomes 0, 0 and returns true.
	if (gives_sub_ids(subvendor, subdevice) ||
	    (subvendor == 0 && subdevice == 0))
		return false;
	subvendor = subdevice = 0;
	return true;
}

std::string no_alias_text(const std::string &aliases, int family,
			  const std::string &table)
{
	return aliases + ": no PCI alias of " + tv_families[family].driver +
	       ": " + table + " holds no card";
}

namespace
{

// As parse_aliases; with CLASS_LINES, a line whose alias names a class is
// left out there instead of refused.
Error parse_alias_lines(const std::string &text, std::vector<Alias> &aliases,
			std::vector<int> *class_lines)
{
	LineSplitter lines(text);
	std::string line;
	bool any = false;

	aliases.clear();
	while (lines.next(line)) {
		std::vector<std::string> w = blank_words(line);

		if (w.empty() || w[0][0] == '#')
			continue;
		if (w.size() != 3 || w[0] != "alias")
			return Error("", lines.number(),
				     "malformed line, expected 'alias "
				     "PATTERN MODULE'");
		// Set before the module is looked at: a list with aliases of other modules only is no
		// Error here, but gives an empty ALIASES, which import_tables refuses.
		any = true;
		Alias a = {};
		a.family = -1;
		a.line = lines.number();
		for (int f = 0; f < INFILE_NUM; f++)
			if (w[2] == tv_families[f].driver)
				a.family = f;
		// Other modules' aliases are passed over before they are parsed, so a class or an odd
		// pattern in them refuses nothing.
		if (a.family < 0 || w[1].compare(0, 4, "pci:") != 0)
			continue;
		if (Error e = parse_pci_alias(w[1], a)) {
			// Even with CLASS_LINES, any other fault in the alias still refuses the whole list.
			if (class_lines == nullptr ||
			    e.message != alias_names_class)
				return Error("", lines.number(), e.message);
			class_lines->push_back(lines.number());
			continue;
		}
		aliases.push_back(a);
	}
	// What an interrupted depmod or a full disk leaves: no kernel's list
	// is without aliases, and tables made from it would route nothing.
	if (!any)
		return Error("", 0, "holds no alias line");
	return Error();
}

} // namespace

Error parse_aliases(const std::string &text, std::vector<Alias> &aliases)
{
	return parse_alias_lines(text, aliases, nullptr);
}

Error import_tables(const ImportSources &src, CardTable (&tables)[INFILE_NUM])
{
	std::vector<Alias> aliases;
	PciIds ids;

	if (Error e = read_alias_file(src.modules_alias, aliases))
		return e;
	if (Error e = read_pci_ids_file(src.pci_ids, ids))
		return e;
	if (aliases.empty())
		return Error(src.modules_alias,
			     "no PCI alias of bttv, cx8800 or saa7134");
	// Reached only when both files were read, so on an Error the caller's tables are untouched.
	make_tables(aliases, ids, src.pci_ids, info_text(src, ids), tables);
	return Error();
}

namespace
{

// PATH read whole and given to PARSE; a fault in its text names PATH.
template <typename T>
Error parse_file(const std::string &path, T &out,
		 Error (*parse)(const std::string &, T &))
{
	std::string text;

	if (Error e = read_whole_file(path, text))
		return e;
	Error e = parse(text, out);
	if (e)
		e.file = path;
	return e;
}

} // namespace

Error read_alias_file(const std::string &path, std::vector<Alias> &aliases)
{
	return parse_file(path, aliases, parse_aliases);
}

Error read_alias_file(const std::string &path, std::vector<Alias> &aliases,
		      std::vector<int> &class_lines)
{
	std::string text;

	// parse_alias_lines only appends to it, and a failed read must not leave old numbers behind.
	class_lines.clear();
	if (Error e = read_whole_file(path, text))
		return e;
	Error e = parse_alias_lines(text, aliases, &class_lines);
	if (e)
		e.file = path;
	return e;
}

Error read_pci_ids_file(const std::string &path, PciIds &ids)
{
	return parse_file(path, ids, read_pci_ids);
}

void make_tables(const std::vector<Alias> &aliases, const PciIds &ids,
		 const std::string &pci_ids, const std::string &info,
		 CardTable (&tables)[INFILE_NUM])
{
	// The sets sort the records and drop duplicates, such as several half pairs of one chip that
	// all become 0, 0.
	std::set<Key> keys[INFILE_NUM];

	// Must come before make_record, which asks for the names.
	pci_names_use_file(pci_ids);
	for (const Alias &a : aliases) {
		int32_t sv = a.subvendor, sd = a.subdevice;
		comparable_sub_ids(sv, sd);
		// FAMILY is used as an index unchecked; parse_alias_lines keeps no alias whose family is
		// -1.
		keys[a.family].insert({ a.vendor, a.device, sv, sd });
		// Looked up by vendor and device alone, so an alias for one board brings in the chip's
		// other listed boards too.
		auto listed = ids.boards.find({ a.vendor, a.device });
		if (listed == ids.boards.end())
			continue;
		for (const PciPair &b : listed->second) {
			sv = b.first;
			sd = b.second;
			comparable_sub_ids(sv, sd);
			keys[a.family].insert({ a.vendor, a.device, sv, sd });
		}
	}
	for (int f = 0; f < INFILE_NUM; f++) {
		CardTable &t = tables[f];
		t = empty_table();
		info.copy(t.head.info,
			  std::min(info.size(), sizeof(t.head.info) - 1));
		for (const Key &k : keys[f])
			t.records.push_back(make_record(k, f));
		t.head.infonum = (int32_t)t.records.size();
	}
}

bool alias_binds(const Alias &a, int32_t vendor, int32_t device,
		 int32_t subvendor, int32_t subdevice)
{
	// The alias's own halves count here, not the pair make_tables levels: subvendor 0x0070 with
	// subdevice 0 binds 0070:3401 but not 1131:3401.
	return a.vendor == vendor && a.device == device &&
	       (a.subvendor == 0 || a.subvendor == subvendor) &&
	       (a.subdevice == 0 || a.subdevice == subdevice);
}

std::string alias_text(const Alias &a)
{
	char buf[80];
	std::string sv = "*", sd = "*";

	// BUF is used again below, so each half is copied out first.
	if (a.subvendor != 0) {
		snprintf(buf, sizeof(buf), "%08X", (unsigned)a.subvendor);
		sv = buf;
	}
	if (a.subdevice != 0) {
		snprintf(buf, sizeof(buf), "%08X", (unsigned)a.subdevice);
		sd = buf;
	}
	// The class fields are fixed as *, the only form parse_pci_alias accepts.
	snprintf(buf, sizeof(buf), "pci:v%08Xd%08Xsv%ssd%sbc*sc*i*",
		 (unsigned)a.vendor, (unsigned)a.device, sv.c_str(),
		 sd.c_str());
	return buf;
}

std::string default_modules_alias()
{
	struct utsname u;

	// Without a release the path has no directory for it.
	if (uname(&u) != 0)
		return "/lib/modules/modules.alias";
	return std::string("/lib/modules/") + u.release + "/modules.alias";
}

} // namespace tvcards
