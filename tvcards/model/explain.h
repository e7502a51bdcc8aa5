// SPDX-License-Identifier: GPL-2.0-or-later
// What tvdetect would do on a system and why, found by running its own
// reader, table reader and matcher on the files under a root directory.
#ifndef TVCARDS_EXPLAIN_H
#define TVCARDS_EXPLAIN_H

#include <string>
#include <vector>

#include "checktv.h"
#include "match_rule.h"
#include "report.h"
#include "shared/error.h"

namespace tvcards
{

// Where tvdetect's reader meets each entry of the hardware list and drops
// each group, as it reports them while it reads (report.h).
struct HwEntry {
	int line; // of the vendorId line
	int32_t vendor, device, subvendor, subdevice;
};

struct DroppedGroup {
	int line; // where the group began
	int broken_at; // the line that broke it; 0 at the end of the file
	std::string key; // the key that was expected there
};

struct HwWalk {
	std::vector<HwEntry> entries;
	std::vector<DroppedGroup> dropped;
};

// What became of a family's card table.
enum class TableState {
	read, // the table reader took it
	missing, // there is no such file
	refused, // there is a file, and the table reader took nothing
};

// What tvdetect does with the start script of the family it picks: it
// renames a new file over whatever is at its path, or cannot.
enum class ScriptOutcome {
	written,
	cannot_create,
};

// The names the text and the JSON give them.
const char *table_state_name(TableState state);
const char *outcome_name(ScriptOutcome outcome);

// A card record and a hardware entry with the same vendor and device.
struct CardPair {
	size_t record; // index into FamilyResult::records
	size_t entry; // index into Explanation::hw
	bool four; // all four sub-identifiers given, so all four compared
	bool matched;
};

struct FamilyResult {
	int index = 0;
	std::string table; // path as tvdetect opens it
	std::string driver; // module the start script loads
	bool tried = false; // whether tvdetect gets this far
	TableState state = TableState::missing;
	std::string why; // unless read
	TVSETFILEHEAD head{}; // the table's header, when read
	// The file's bytes as they were read, when it is a regular file of
	// at most input_limit bytes that could be read
	std::string bytes;
	int32_t header_count = 0;
	std::vector<TVSETFILEINFO> records; // as the table reader holds them
	std::vector<CardPair> pairs;
	bool matched = false; // the matcher's verdict
};

struct ScriptResult {
	std::string path;
	std::string text; // what tvdetect writes
	ScriptOutcome outcome = ScriptOutcome::cannot_create;
	std::string why;
};

struct Explanation {
	std::string root;
	std::string hwconf;
	bool hw_read = false;
	std::string hw_why;
	// The first line, without its line feed: the mark of tvcards hwconf.
	std::string hw_first_line;
	std::vector<HWCONFINFO> hw; // the reader's list
	HwWalk walk; // its entries with their lines, and the groups dropped
	bool lines_known = false; // the walk holds the reader's entries
	// The read error that ended the reader's list early; "" when it read
	// to the end.
	std::string hw_lines_error;
	std::vector<FamilyResult> families;
	int picked = -1;
	ScriptResult script;
	int status = 0; // tvdetect's exit status
};

// Reads everything into E and writes nothing: tvdetect's readers report
// to it as values, each file read once. An Error only when ROOT cannot be
// opened.
Error explain(const std::string &root, Explanation &e);

// The entries, each family's table and the pair that decides it (with no
// match, the records closest to each entry), the family picked and the
// script; VERBOSE shows every record compared with every entry.
std::string explain_text(const Explanation &e, bool verbose);
// Everything, with explain's own EXIT_STATUS beside tvdetect's.
std::string explain_json(const Explanation &e, int exit_status);

// Family I's table under ROOT ("" for /) as the table reader takes it,
// matched against the hardware list that the reader holds now (HW, the
// same entries); the caller releases the lists.
Error read_family(const std::string &root, int i,
		  const std::vector<HWCONFINFO> &hw, FamilyResult &f);

// The pairs that the walk finds, in the matcher's order.
std::vector<CardPair> walk_pairs(const std::vector<TVSETFILEINFO> &records,
				 const std::vector<HWCONFINFO> &hw);

} // namespace tvcards

#endif
