// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/adopt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "match_rule.h"
#include "model/listing.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/root_path.h"

namespace tvcards
{

namespace
{

// The four identifiers of a record as tvdetect compares them, which is how
// update's records and a listing's cards take each other's place.
Key comparable_key(TVSETFILEINFO r)
{
	comparable_sub_ids(r.subvendor, r.subdevice);
	return key_of(r);
}

// Reads the backup of A and takes the cards of it that KNOWN (the
// identifiers of update's table, the listing's cards among them) lacks.
Error read_backup(AdoptTable &a, std::set<Key> &known)
{
	std::string bytes;
	CardTable old;
	struct stat st;

	a.found = false;
	a.cards.clear();
	if (root_stat(a.backup, st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return Error();
		return errno_error(a.backup, errno);
	}
	a.found = true;
	if (Error e = read_whole_file(a.backup, bytes))
		return e;
	if (!split_table(bytes, old))
		return Error(a.backup,
			     std::to_string(bytes.size()) +
				     " bytes, shorter than the 68-byte header: "
				     "no card table");
	// What tvdetect reads of it: the records up to the header's count. A
	// record that gives no vendor or device never matched anything.
	size_t read = old.head.infonum <= 0
			      ? 0
			      : std::min(old.records.size(),
					 (size_t)old.head.infonum);
	for (size_t i = 0; i < read; i++) {
		TVSETFILEINFO r = old.records[i];
		if (!ids_usable(r.vendor, r.device))
			continue;
		comparable_sub_ids(r.subvendor, r.subdevice);
		if (known.insert(comparable_key(r)).second)
			a.cards.push_back(r);
	}
	return Error();
}

// The listing with the cards of A after what it holds.
std::string grown_listing(const AdoptTable &a, const std::string &table)
{
	std::string text = a.listing_old;

	if (!text.empty() && text.back() != '\n')
		text += '\n';
	text += "# The cards of " + table +
		" that tvcards update\n"
		"# does not make, taken over by tvcards adopt.\n";
	for (const TVSETFILEINFO &r : a.cards)
		text += card_line(r);
	return text;
}

} // namespace

Error plan_adoption(const UpdateSources &src, const std::string &suffix,
		    AdoptPlan &plan)
{
	UpdatePlan update;
	struct stat st;
	bool there;

	if (Error e = plan_update(src, false, update))
		return e;
	for (int f = 0; f < INFILE_NUM; f++) {
		AdoptTable &a = plan.tables[f];
		std::set<Key> known;

		a = AdoptTable();
		a.backup = src.root + tv_families[f].table + suffix;
		a.listing = local_listing(src.root, f);
		for (const TVSETFILEINFO &r : update.tables[f].table.records)
			known.insert(comparable_key(r));
		if (Error e = read_backup(a, known))
			return e;
		if (a.cards.empty())
			continue;
		// Read after the update's plan, which has read it whole: it is
		// there to be read, or it is not there.
		there = root_stat(a.listing, st) == 0;
		if (there) {
			if (Error e = read_whole_file(a.listing, a.listing_old))
				return e;
		}
		a.listing_existed = there;
		a.listing_bytes = grown_listing(
			a, std::string(tv_families[f].table) + suffix);
	}
	return Error();
}

Error write_adoption(const AdoptPlan &plan, const std::string &root,
		     Replacement &r)
{
	const std::string dir = root + TVDETECT_LISTING_DIR;
	std::vector<FileChange> set;
	bool made;

	for (const AdoptTable &a : plan.tables) {
		if (a.cards.empty())
			continue;
		FileChange c;
		c.path = a.listing;
		c.bytes = a.listing_bytes;
		c.before = a.listing_existed ? Before::held : Before::absent;
		c.old = a.listing_old;
		// The administrator's file: its mode and owner stay.
		c.keep_mode = true;
		set.push_back(c);
	}
	r = Replacement();
	if (set.empty())
		return Error();
	made = root_mkdir(dir, 0755) == 0;
	if (!made && errno != EEXIST)
		return write_error(dir, strerror(errno));
	Error e = replace_files(set, r);
	// Only a directory made here. It is empty again unless a listing
	// could not be put back (R.left says which), and then it stays with
	// it: rmdir removes no directory that holds a file.
	if (e && made)
		root_rmdir(dir);
	return e;
}

} // namespace tvcards
