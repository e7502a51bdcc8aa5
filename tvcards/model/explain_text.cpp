// SPDX-License-Identifier: GPL-2.0-or-later
// The explanation as text for people.
#include "model/explain.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "model/listing.h"
#include "model/pcinames.h"
#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Enough to see the pattern of a maker's boards, few enough to read.
const size_t explain_closest_shown = 3;

// The two spaces come with the names, so a caller appends the result as it is and a line without
// names gets no trailing blanks.
std::string names(int32_t v, int32_t d, int32_t sv, int32_t sd)
{
	std::string s = pci_names_text(v, d, sv, sd);

	return s.empty() ? "" : "  " + s;
}

std::string entry_label(const Explanation &e, size_t h)
{
	std::string s = "entry " + std::to_string(h + 1);

	if (e.lines_known)
		s += " (line " + std::to_string(e.walk.entries[h].line) + ")";
	return s;
}

std::string record_label(const FamilyResult &f, size_t r)
{
	const TVSETFILEINFO &rec = f.records[r];

	return "record " + std::to_string(r + 1) + " " +
	       quote_field(rec.cardname, sizeof(rec.cardname)) + " " +
	       ids_text(rec.vendor, rec.device, rec.subvendor, rec.subdevice);
}

// Asked only about pairs compared by two identifiers. The record is looked at first, so when both
// sides give none the record is named. The last answer is for a single zero, such as a record with
// 0070:0000.
std::string why_two(const TVSETFILEINFO &rec, const HWCONFINFO &hw)
{
	if (rec.subvendor == 0 && rec.subdevice == 0)
		return "the record gives no sub-identifiers";
	if (hw.subvendor == 0 && hw.subdevice == 0)
		return "the entry gives no sub-identifiers";
	return "a sub-identifier is 0";
}

std::string explain_pair_line(const Explanation &e, const FamilyResult &f,
			      const CardPair &p)
{
	const TVSETFILEINFO &rec = f.records[p.record];
	const HWCONFINFO &hw = e.hw[p.entry];
	std::string out = "  " + record_label(f, p.record) +
			  (p.matched ? " matches " : " does not match ") +
			  entry_label(e, p.entry) + ": ";

	// A pair compared by two identifiers is a match by the way walk_pairs fills it: four is false
	// only for IDS_TWO_EQUAL, which also sets matched. So p.matched need not be asked here.
	if (!p.four)
		return out +
		       "vendor and device equal, two identifiers "
		       "compared (" +
		       why_two(rec, hw) + ")\n";
	if (p.matched)
		return out + "all four identifiers equal\n";
	return out +
	       "four identifiers compared, the entry's "
	       "sub-identifiers are " +
	       hex_id(hw.subvendor) + ":" + hex_id(hw.subdevice) + "\n";
}

// How far a record that was compared is from matching its entry: one of
// the entry's maker (its subvendor) before the others, and among those
// the nearest sub-device, as a maker numbers a board's variants.
uint64_t explain_distance(const Explanation &e, const FamilyResult &f,
			  const CardPair &p)
{
	const TVSETFILEINFO &rec = f.records[p.record];
	const HWCONFINFO &hw = e.hw[p.entry];

	// Another maker's record sorts behind each one of the same maker, since two 32-bit values
	// can't differ by as much as UINT64_MAX.
	if (rec.subvendor != hw.subvendor)
		return UINT64_MAX;
	// Widened before the subtraction, because the difference of two int32_t values may not fit in
	// one. Record 0x9002 against entry 0x9000 gives 2.
	return (uint64_t)std::llabs((long long)rec.subdevice - hw.subdevice);
}

// With no match, the records nearest to matching each entry that has
// records of its vendor and device, and how many more there are.
void show_explain_closest(std::string &out, const Explanation &e,
			  const FamilyResult &f)
{
	// The map is ordered by entry index, so the output follows the hardware list. The pointers
	// lead into f.pairs, which must not change while they are in use.
	std::map<size_t, std::vector<const CardPair *>> by_entry;

	for (const CardPair &p : f.pairs)
		by_entry[p.entry].push_back(&p);
	for (auto &[entry, pairs] : by_entry) {
		// Stable, so records at the same distance stay in table order; this matters for those of
		// other makers, which all share the greatest distance.
		std::stable_sort(pairs.begin(), pairs.end(),
				 [&](const CardPair *a, const CardPair *b) {
					 return explain_distance(e, f, *a) <
						explain_distance(e, f, *b);
				 });
		// With five pairs, three are shown and the line below counts 2 more; with three or fewer
		// there is no such line.
		size_t shown = std::min(pairs.size(), explain_closest_shown);
		for (size_t i = 0; i < shown; i++)
			out += explain_pair_line(e, f, *pairs[i]);
		if (pairs.size() > shown)
			out += "  " +
			       plural(pairs.size() - shown, "more record") +
			       " of the vendor and device of " +
			       entry_label(e, entry) +
			       " do not match either (--verbose shows "
			       "every record)\n";
	}
}

void show_family(std::string &out, const Explanation &e, const FamilyResult &f,
		 bool verbose)
{
	size_t unusable = 0;

	out += "family " + std::to_string(f.index) + ", " + f.driver + ": " +
	       f.table + ": " + table_state_name(f.state);
	// A table that was read has no reason to give; for the other states why says what went wrong.
	if (f.state == TableState::read)
		out += ", " + plural(f.records.size(), "record");
	else
		out += " (" + f.why + ")";
	out += "\n";
	// Explain sets tried to false only once a family has been picked, so e.picked is a real index
	// here. The picked family itself counts as tried, because its flag is set before the pick is
	// recorded.
	if (!f.tried) {
		out += "  tvdetect does not get here: family " +
		       std::to_string(e.picked) + " matched first\n";
		if (!verbose)
			return;
	}
	// Each record with an unusable vendor or device adds 1, the others 0.
	for (const TVSETFILEINFO &rec : f.records)
		unusable += !ids_usable(rec.vendor, rec.device);
	if (unusable)
		out += "  " + plural(unusable, "record") +
		       " with vendor or device 0, never compared\n";
	if (verbose) {
		for (const CardPair &p : f.pairs)
			out += explain_pair_line(e, f, p);
	} else if (f.matched) {
		// The pair where the matcher stops: the one that decides.
		for (const CardPair &p : f.pairs)
			if (p.matched) {
				// The pairs are in the matcher's order, record by record and within a record entry
				// by entry, so the first one that matches is the one that decides. Sorting f.pairs
				// earlier would show the wrong pair.
				out += explain_pair_line(e, f, p);
				break;
			}
		if (f.pairs.size() > 1)
			out += "  " +
			       plural(f.pairs.size() - 1, "more record") +
			       " compared with an entry of its vendor and "
			       "device (--verbose shows every record)\n";
	} else {
		// Prints nothing when there are no pairs; the line after this branch then tells why.
		show_explain_closest(out, e, f);
	}
	// Said only of a table that was read: a missing or refused one has no pairs either, but its
	// reason already stands in the heading.
	if (f.state == TableState::read && f.pairs.empty())
		out += "  no record has the vendor and device of an entry\n";
	out += f.matched ? "  => matches\n" : "  => no match\n";
}

} // namespace

std::string explain_text(const Explanation &e, bool verbose)
{
	std::string out = "root: " + e.root + "\n";

	// Explain stops at an unread list, so there are no families and no script to show.
	if (!e.hw_read) {
		out += "hardware list: " + e.hwconf + ": cannot be read (" +
		       e.hw_why + ")\n";
		out += "tvdetect prints its failure text, reads no card table, "
		       "leaves the start script alone and exits with status "
		       "0\n";
		return out;
	}
	out += "hardware list: " + e.hwconf + ": " +
	       plural(e.hw.size(), "entry", "entries") + "\n";
	for (size_t h = 0; h < e.hw.size(); h++) {
		const HWCONFINFO &hw = e.hw[h];
		out += "  " + entry_label(e, h) + ": " +
		       ids_text(hw.vendor, hw.device, hw.subvendor,
				hw.subdevice) +
		       names(hw.vendor, hw.device, hw.subvendor, hw.subdevice) +
		       "\n";
	}
	for (const DroppedGroup &g : e.walk.dropped) {
		// A broken_at of 0 is the end of the file, where there is no offending line to name.
		if (g.broken_at)
			out += "  dropped: group of line " +
			       std::to_string(g.line) + ", line " +
			       std::to_string(g.broken_at) + " is not its " +
			       g.key + " line\n";
		else
			out += "  dropped: group of line " +
			       std::to_string(g.line) +
			       ", the file ends before its " + g.key +
			       " line\n";
	}
	for (const FamilyResult &f : e.families)
		show_family(out, e, f, verbose);
	if (e.picked < 0) {
		out += "tvdetect picks no family, leaves the start script "
		       "alone "
		       "and exits with status 1\n";
		return out;
	}
	// Explain adds one family for each index in order, so the picked number is also the position
	// in e.families.
	out += "tvdetect picks family " + std::to_string(e.picked) + " (" +
	       e.families[(size_t)e.picked].driver + ")";
	// Both outcomes go on to the script's text below; only the lead-in differs.
	if (e.script.outcome == ScriptOutcome::written)
		out += " and writes " + e.script.path + " (" + e.script.why +
		       "):\n";
	else
		out += " but cannot create " + e.script.path + " (" +
		       e.script.why +
		       ") and prints \"cann't "
		       "create " TVDETECT_START_SCRIPT_NAME " "
		       "file\"; the text would have been:\n";
	out += "  " + quote_bytes(e.script.text) + "\n";
	out += "tvdetect exits with status 1\n";
	return out;
}

} // namespace tvcards
