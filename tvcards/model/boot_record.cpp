// SPDX-License-Identifier: GPL-2.0-or-later
// The boot's record: written as JSON, so that a record cut short or made by
// someone else is told from one, and read back only to be said.
#include "model/boot_record.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <vector>

#include "facts.h"
#include "model/status.h"
#include "model/table.h"
#include "shared/file_io.h"
#include "shared/ids.h"
#include "shared/json_text.h"
#include "shared/root_path.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// What became of the start script, as the record names it.
const char boot_record_written[] = "written";
const char boot_record_not_written[] = "not written";
const char boot_record_kept[] = "kept";
const char boot_record_none[] = "none";

// The start script as tvdetect left it: the text it writes when it picked
// a family, else whatever was there before.
void boot_record_script(const Explanation &e, const std::string &root, json &j)
{
	// Without a picked family there is no script of the run's own to name, so the path is built
	// from the root.
	const std::string path =
		e.picked >= 0 ? e.script.path : root + TVDETECT_START_SCRIPT;
	std::string bytes, why;
	struct stat st;

	j["script"] = path;
	if (e.picked < 0) {
		// With no family picked the contents are not compared: a file that can be examined is
		// "kept", and anything else is "none".
		j["script_outcome"] = root_stat(path, st, false) == 0
					      ? boot_record_kept
					      : boot_record_none;
		j["script_why"] = nullptr;
		return;
	}
	// The first reason found wins: a script that could not be created is not read at all, then a
	// failed read counts, then any byte that differs from the expected text. An empty reason is
	// what makes the outcome "written" below.
	if (e.script.outcome == ScriptOutcome::cannot_create)
		why = e.script.why;
	else if (Error err = read_whole_file(path, bytes))
		why = err.message;
	else if (bytes != e.script.text)
		why = "it does not hold what tvdetect writes";
	j["script_outcome"] =
		why.empty() ? boot_record_written : boot_record_not_written;
	j["script_why"] = text_or_null(why);
}

// J[KEY] when it is a string, else "".
std::string boot_record_text(const json &j, const char *key)
{
	// On a value that is no object, find gives end(), so the answer is "" and nothing is thrown.
	json::const_iterator it = j.find(key);

	return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

// J[KEY] when it is there and of the kind IS asks for.
bool boot_record_has(const json &j, const char *key,
		     bool (json::*is)() const noexcept)
{
	// IS is one of json's own type tests, passed as a member pointer, such as &json::is_boolean.
	json::const_iterator it = j.find(key);

	return it != j.end() && ((*it).*is)();
}

// The record's facts that every sentence about it needs, checked in J:
// false when it is not a record.
struct BootRecordFacts {
	long long time = 0;
	// Remains -1 when the record's family is null, meaning that none was chosen.
	int family = -1;
	std::string outcome;
};

// Both readers of a record call this before anything else, since they then use at() and get() on
// these keys without further tests. Keys left unchecked here, such as "driver" or "hwconf", have
// to be read through boot_record_text, which turns a missing one into "".
bool boot_record_read(const json &j, BootRecordFacts &r)
{
	if (!j.is_object() ||
	    !boot_record_has(j, "time", &json::is_number_integer) ||
	    !boot_record_has(j, "hwconf_read", &json::is_boolean) ||
	    !boot_record_has(j, "entries", &json::is_number_integer) ||
	    !boot_record_has(j, "matches", &json::is_array) ||
	    !boot_record_has(j, "script", &json::is_string))
		return false;
	r.time = j.at("time").get<long long>();
	// The key must be present: an integer is taken, null leaves -1, and a missing key or another
	// type rejects the record.
	if (boot_record_has(j, "family", &json::is_number_integer))
		r.family = j.at("family").get<int>();
	else if (!boot_record_has(j, "family", &json::is_null))
		return false;
	for (const json &m : j.at("matches"))
		if (!m.is_object() ||
		    !boot_record_has(m, "entry", &json::is_number_integer) ||
		    !boot_record_has(m, "record", &json::is_number_integer))
			return false;
	// A missing outcome reads as "", which equals none of the four words and so rejects the record
	// too.
	r.outcome = boot_record_text(j, "script_outcome");
	return r.outcome == boot_record_written ||
	       r.outcome == boot_record_not_written ||
	       r.outcome == boot_record_kept || r.outcome == boot_record_none;
}

// "entry 3", "entries 3 and 5", "entries 1, 3 and 5"
std::string boot_record_entries(const json &matches)
{
	// One hardware entry can match several records and then appears several times in the matches;
	// it is named once, at its first place. Entries 3, 3 and 5 give "entries 3 and 5".
	std::vector<long long> seen;
	std::string s;

	for (const json &m : matches) {
		long long entry = m.at("entry").get<long long>();
		bool again = false;
		for (long long x : seen)
			again = again || x == entry;
		if (!again)
			seen.push_back(entry);
	}
	// The test for the first element precedes the test for the last, so a single entry gets no
	// "and". With three, the separators are "", ", " and " and ".
	for (size_t i = 0; i < seen.size(); i++)
		s += (i == 0		     ? ""
		      : i + 1 == seen.size() ? " and "
					     : ", ") +
		     std::to_string(seen[i]);
	return (seen.size() == 1 ? "entry " : "entries ") + s;
}

std::string boot_record_minute(long long t)
{
	return time_text((time_t)t, "%Y-%m-%d %H:%M");
}

} // namespace

std::string boot_record(const Explanation &e, time_t now)
{
	// The root "/" is turned into an empty prefix, because paths are appended to it as they stand;
	// read_last_boot does the same.
	const std::string root =
		e.root == "/" ? std::string() : std::string(e.root);
	// The two arms of the family choice are wrapped in json, as an int and a nullptr have no
	// common type for the conditional.
	json j = { { "time", (long long)now },
		   { "hwconf", e.hwconf },
		   { "hwconf_read", e.hw_read },
		   { "hwconf_why", text_or_null(e.hw_read ? "" : e.hw_why) },
		   { "entries", e.hw.size() },
		   { "family",
		     e.picked >= 0 ? json(e.picked) : json(nullptr) } };
	json matches = json::array();

	if (e.picked >= 0) {
		const FamilyResult &f = e.families[(size_t)e.picked];
		j["driver"] = f.driver;
		j["table"] = f.table;
		// The pairs also hold comparisons that failed, which are skipped. Entry and record are
		// indexes from 0 here and are written counting from 1, so p.entry 2 is recorded as entry
		// 3.
		for (const CardPair &p : f.pairs) {
			if (!p.matched)
				continue;
			const TVSETFILEINFO &r = f.records[p.record];
			const HWCONFINFO &h = e.hw[p.entry];
			matches.push_back(
				{ { "entry", p.entry + 1 },
				  { "ids", ids_text(h.vendor, h.device,
						    h.subvendor, h.subdevice) },
				  { "record", p.record + 1 },
				  { "cardname",
				    field_text(r.cardname,
					       sizeof(r.cardname)) } });
		}
	} else {
		// The keys are written even without a family, as null, so that a record has the same keys
		// either way.
		j["driver"] = nullptr;
		j["table"] = nullptr;
	}
	j["matches"] = matches;
	// This reads the script from disk now, so the record has to be made after tvdetect has
	// finished with it.
	boot_record_script(e, root, j);
	j["tvdetect_exit_status"] = e.status;
	return json_document(std::move(j));
}

std::string boot_record_lines(const std::string &record)
{
	// With exceptions turned off, text that does not parse gives a discarded value; that is no
	// object, so boot_record_read refuses it and nothing is thrown.
	const json j = json::parse(record, nullptr, false);
	BootRecordFacts r;
	std::string script = TVDETECT_START_SCRIPT_NAME, line;

	if (!boot_record_read(j, r))
		return "not a boot record\n";
	if (r.outcome == boot_record_written)
		script += " written";
	else if (r.outcome == boot_record_not_written)
		script += " not written: " + boot_record_text(j, "script_why");
	else if (r.outcome == boot_record_kept)
		script += " left as it was";
	else
		script = "no " + script;
	// The family is tested first, so the hardware list is only mentioned when none was chosen;
	// then a list that was read without a match is told apart from one that could not be read.
	if (r.family >= 0)
		line = "TV card family " + std::to_string(r.family) + " (" +
		       boot_record_text(j, "driver") + "): " + script;
	else if (j.at("hwconf_read").get<bool>())
		line = "no TV card found; " + script;
	else
		line = boot_record_text(j, "hwconf") +
		       " not read: " + boot_record_text(j, "hwconf_why") +
		       "; " + script;
	line += "\n";
	// A record written without a family has an empty list here, so only the first line is
	// returned.
	for (const json &m : j.at("matches"))
		line += "entry " +
			std::to_string(m.at("entry").get<long long>()) + " (" +
			boot_record_text(m, "ids") + ") matched record " +
			std::to_string(m.at("record").get<long long>()) +
			" of " + boot_record_text(j, "table") + ": " +
			boot_record_text(m, "cardname") + "\n";
	return line;
}

namespace
{

// The record under ROOT as status tells of it: no file, one that cannot be
// read or is no record (ERROR), or its facts and the sentence they make.
struct LastBoot {
	// Three states: PRESENT false means no file; PRESENT with ERROR set means that the facts and
	// the sentence are not to be used; PRESENT with an empty ERROR means that both are filled.
	std::string path;
	bool present = false;
	std::string error;
	BootRecordFacts facts;
	std::vector<long long> entries; // that matched
	std::string sentence; // "at the boot of ..., tvdetect chose ..."
};

// J must have passed boot_record_read, with R filled from it. The clause about the script is made
// first and ends each of the three sentences; after a chosen family it is joined by "but" when the
// script was not written, else by "and".
std::string last_boot_sentence(const json &j, const BootRecordFacts &r)
{
	const std::string name = TVDETECT_START_SCRIPT_NAME;
	std::string did;

	if (r.outcome == boot_record_written)
		did = "wrote " + name;
	else if (r.outcome == boot_record_not_written)
		did = "could not write " + name + " (" +
		      boot_record_text(j, "script_why") + ")";
	else if (r.outcome == boot_record_kept)
		did = "left " + name + " as it was";
	else
		did = "wrote no " + name;
	std::string line =
		"at the boot of " + boot_record_minute(r.time) + ", tvdetect ";
	if (r.family >= 0)
		return line + "chose family " + std::to_string(r.family) +
		       " for " + boot_record_entries(j.at("matches")) +
		       (r.outcome == boot_record_not_written ? " but "
							     : " and ") +
		       did;
	if (!j.at("hwconf_read").get<bool>())
		return line + "could not read " +
		       boot_record_text(j, "hwconf") + " (" +
		       boot_record_text(j, "hwconf_why") + ") and " + did;
	// One entry gives "no record matches the 1 entry of", three give "any of the 3 entries of".
	const long long n = j.at("entries").get<long long>();
	return line + "chose no family (no record matches " +
	       (n == 1 ? "the 1 entry"
		       : "any of the " + std::to_string(n) + " entries") +
	       " of " + boot_record_text(j, "hwconf") + ") and " + did;
}

LastBoot read_last_boot(const std::string &root)
{
	LastBoot b;
	std::string text;
	struct stat st;

	b.path = (root == "/" ? std::string() : root) + TVDETECT_BOOT_RECORD;
	// Only ENOENT counts as no record. After any other failure the read below is still tried, so
	// that its error is reported instead of the record passing for absent.
	if (root_stat(b.path, st, false) != 0 && errno == ENOENT)
		return b;
	b.present = true;
	if (Error e = read_whole_file(b.path, text)) {
		b.error = e.text();
		return b;
	}
	const json j = json::parse(text, nullptr, false);
	if (!boot_record_read(j, b.facts)) {
		b.error = b.path + ": not a boot record";
		return b;
	}
	// Entries are kept with their repeats, unlike in the sentence, which names each once.
	for (const json &m : j.at("matches"))
		b.entries.push_back(m.at("entry").get<long long>());
	b.sentence = last_boot_sentence(j, b.facts);
	return b;
}

} // namespace

std::string last_boot_line(const std::string &root)
{
	const LastBoot b = read_last_boot(root);

	if (!b.present)
		return "";
	return "last boot: " + (b.error.empty() ? b.sentence : b.error);
}

nlohmann::json last_boot_json(const std::string &root)
{
	const LastBoot b = read_last_boot(root);
	json entries = json::array();

	if (!b.present)
		return nullptr;
	// Has the same keys as the object for a good record, with null for what is not known, so a
	// reader need not test which keys exist.
	if (!b.error.empty())
		return { { "record", b.path },	 { "error", b.error },
			 { "time", nullptr },	 { "family", nullptr },
			 { "entries", entries }, { "script_outcome", nullptr },
			 { "text", nullptr } };
	for (long long entry : b.entries)
		entries.push_back(entry);
	return { { "record", b.path },
		 { "error", nullptr },
		 { "time", b.facts.time },
		 { "family",
		   b.facts.family >= 0 ? json(b.facts.family) : json(nullptr) },
		 { "entries", entries },
		 { "script_outcome", b.facts.outcome },
		 { "text", b.sentence } };
}

std::string with_last_boot(const std::string &text, const std::string &root)
{
	const std::string line = last_boot_line(root);
	// The last "verdict: " in the text is the one considered, and it must begin a line. If it
	// stands in mid-line the text is returned unchanged, and no earlier one is looked for.
	const size_t verdict = text.rfind("verdict: ");

	if (line.empty() || verdict == std::string::npos ||
	    (verdict > 0 && text[verdict - 1] != '\n'))
		return text;
	return text.substr(0, verdict) + printable(line) + "\n" +
	       text.substr(verdict);
}

} // namespace tvcards
