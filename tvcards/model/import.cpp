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
bool alias_field(const std::string &p, size_t &pos, const char *key,
		 size_t width, int32_t &value, bool &star, std::string &err)
{
	size_t klen = strlen(key), i;
	uint32_t v = 0;

	if (pos >= p.size()) {
		err = std::string("malformed PCI alias, it ends before '") +
		      key + "'";
		return false;
	}
	if (p.compare(pos, klen, key) != 0) {
		err = std::string("malformed PCI alias, expected '") + key +
		      "' at '" + p.substr(pos) + "'";
		return false;
	}
	pos += klen;
	star = pos < p.size() && p[pos] == '*';
	if (star) {
		pos++;
		value = 0;
		return true;
	}
	for (i = 0; i < width; i++) {
		if (pos + i >= p.size() || xdigit_value(p[pos + i]) < 0)
			break;
		v = v * 16 + (uint32_t)xdigit_value(p[pos + i]);
	}
	if (i != width) {
		bool wild = p.find('*', pos) < pos + width;
		err = std::string(wild ? "wildcard inside" : "malformed") +
		      " field '" + key + "' of the PCI alias";
		return false;
	}
	pos += width;
	if (width == 8 && v > 0xffff) {
		err = std::string("field '") + key + "' of the PCI alias is " +
		      "not a 16-bit identifier";
		return false;
	}
	value = (int32_t)v;
	return true;
}

bool parse_pci_alias(const std::string &p, Alias &a, std::string &err)
{
	size_t pos = 4; // past "pci:"
	bool star;
	int32_t cls;

	if (!alias_field(p, pos, "v", 8, a.vendor, star, err))
		return false;
	if (star) {
		err = "wildcard vendor in the PCI alias";
		return false;
	}
	if (!alias_field(p, pos, "d", 8, a.device, star, err))
		return false;
	if (star) {
		err = "wildcard device in the PCI alias";
		return false;
	}
	if (!ids_usable(a.vendor, a.device)) {
		err = "vendor or device 0 in the PCI alias";
		return false;
	}
	if (!alias_field(p, pos, "sv", 8, a.subvendor, star, err) ||
	    !alias_field(p, pos, "sd", 8, a.subdevice, star, err))
		return false;
	for (const char *key : { "bc", "sc", "i" }) {
		if (!alias_field(p, pos, key, 2, cls, star, err))
			return false;
		if (!star) {
			err = "the PCI alias names a class, which a card "
			      "record cannot express";
			return false;
		}
	}
	if (pos != p.size()) {
		err = "malformed PCI alias, unexpected '" + p.substr(pos) + "'";
		return false;
	}
	return true;
}

// Cuts TEXT to fit WIDTH bytes with a zero after it, never inside a UTF-8
// sequence.
std::string fit(const std::string &text, size_t width)
{
	size_t n = text.size();

	if (n < width)
		return text;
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
	if (sv != 0 && sd != 0)
		board = pci_subsystem_name(v, d, sv, sd);
	return joined_names(sv != 0 ? pci_vendor_name(sv) : "",
			    board.empty() ? chip : board);
}

TVSETFILEINFO make_record(const Key &k, int family)
{
	TVSETFILEINFO rec;
	std::string name = fit(card_name(k), sizeof(rec.cardname));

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
	TVSETFILEHEAD head;
	std::string tail = ", pci.ids";
	std::string path = src.modules_alias;
	size_t room;

	if (!ids.version.empty())
		tail += " " + ids.version;
	tail = fit(tail, sizeof(head.info));
	room = sizeof(head.info) - 1 - tail.size();
	if (path.size() > room)
		path = room > 3 ? "..." + path.substr(path.size() - room + 3)
				: "";
	return path + tail;
}

bool read_input(const std::string &path, std::string &text, SourceError &err)
{
	std::string why;

	if (read_whole_file(path, text, why))
		return true;
	err.file = path;
	err.line = 0;
	err.message = why;
	return false;
}

} // namespace

bool comparable_sub_ids(int32_t &subvendor, int32_t &subdevice)
{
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

bool parse_aliases(const std::string &text, std::vector<Alias> &aliases,
		   SourceError &err)
{
	LineSplitter lines(text);
	std::string line;
	bool any = false;

	aliases.clear();
	while (lines.next(line)) {
		std::vector<std::string> w = blank_words(line);

		if (w.empty() || w[0][0] == '#')
			continue;
		err.line = lines.number();
		if (w.size() != 3 || w[0] != "alias") {
			err.message = "malformed line, expected 'alias "
				      "PATTERN MODULE'";
			return false;
		}
		any = true;
		Alias a = {};
		a.family = -1;
		a.line = lines.number();
		for (int f = 0; f < INFILE_NUM; f++)
			if (w[2] == tv_families[f].driver)
				a.family = f;
		if (a.family < 0 || w[1].compare(0, 4, "pci:") != 0)
			continue;
		if (!parse_pci_alias(w[1], a, err.message))
			return false;
		aliases.push_back(a);
	}
	// What an interrupted depmod or a full disk leaves: no kernel's list
	// is without aliases, and tables made from it would route nothing.
	if (!any) {
		err.line = 0;
		err.message = "holds no alias line";
		return false;
	}
	err = SourceError();
	return true;
}

bool import_tables(const ImportSources &src, CardTable (&tables)[INFILE_NUM],
		   SourceError &err)
{
	std::vector<Alias> aliases;
	PciIds ids;

	if (!read_alias_file(src.modules_alias, aliases, err) ||
	    !read_pci_ids_file(src.pci_ids, ids, err))
		return false;
	if (aliases.empty()) {
		err.file = src.modules_alias;
		err.line = 0;
		err.message = "no PCI alias of bttv, cx8800 or saa7134";
		return false;
	}
	make_tables(aliases, ids, src.pci_ids, info_text(src, ids), tables);
	return true;
}

bool read_alias_file(const std::string &path, std::vector<Alias> &aliases,
		     SourceError &err)
{
	std::string text;

	if (!read_input(path, text, err))
		return false;
	if (!parse_aliases(text, aliases, err)) {
		err.file = path;
		return false;
	}
	return true;
}

bool read_pci_ids_file(const std::string &path, PciIds &ids, SourceError &err)
{
	std::string text;

	if (!read_input(path, text, err))
		return false;
	if (!read_pci_ids(text, ids, err.line, err.message)) {
		err.file = path;
		return false;
	}
	return true;
}

void make_tables(const std::vector<Alias> &aliases, const PciIds &ids,
		 const std::string &pci_ids, const std::string &info,
		 CardTable (&tables)[INFILE_NUM])
{
	std::set<Key> keys[INFILE_NUM];

	pci_names_use_file(pci_ids);
	for (const Alias &a : aliases) {
		int32_t sv = a.subvendor, sd = a.subdevice;
		comparable_sub_ids(sv, sd);
		keys[a.family].insert({ a.vendor, a.device, sv, sd });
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
	return a.vendor == vendor && a.device == device &&
	       (a.subvendor == 0 || a.subvendor == subvendor) &&
	       (a.subdevice == 0 || a.subdevice == subdevice);
}

std::string alias_text(const Alias &a)
{
	char buf[80];
	std::string sv = "*", sd = "*";

	if (a.subvendor != 0) {
		snprintf(buf, sizeof(buf), "%08X", (unsigned)a.subvendor);
		sv = buf;
	}
	if (a.subdevice != 0) {
		snprintf(buf, sizeof(buf), "%08X", (unsigned)a.subdevice);
		sd = buf;
	}
	snprintf(buf, sizeof(buf), "pci:v%08Xd%08Xsv%ssd%sbc*sc*i*",
		 (unsigned)a.vendor, (unsigned)a.device, sv.c_str(),
		 sd.c_str());
	return buf;
}

std::string default_modules_alias()
{
	struct utsname u;

	if (uname(&u) != 0)
		return "/lib/modules/modules.alias";
	return std::string("/lib/modules/") + u.release + "/modules.alias";
}

} // namespace tvcards
