// SPDX-License-Identifier: GPL-2.0-or-later
// The commands on one card table at a time: build, dump and check.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/check.h"
#include "model/listing.h"
#include "model/table.h"
#include "model/table_json.h"
#include "shared/file_io.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Converts between card listings and binary card tables, and reports what is wrong with a table.
// Build parses a listing, joins the records into bytes and writes them, after check_build_output
// has looked at the file to be replaced. Dump and check both go through load_table, which returns
// an Error only for a file that cannot be read and records faults in the content as findings in a
// CheckedTable. The commands turn that difference into different exit statuses.
const char build_help[] =
	"Usage: tvcards build LISTING -o TABLE [--force] [-n]\n"
	"Write the card table TABLE from the card listing LISTING (- for\n"
	"standard input). One card per line:\n"
	"\n"
	"  VENDOR:DEVICE [SUBVENDOR:SUBDEVICE | *] NAME [FIELD=VALUE]...\n"
	"\n"
	"  109e:036e 0070:13eb \"Hauppauge WinTV\" drivername=bttv\n"
	"  109e:0350 *         \"Bt848 generic\"\n"
	"\n"
	"Identifiers are hexadecimal as lspci -n shows them; * stands for a\n"
	"sub-identifier that is not given. Fields: drivername, tvstandard,\n"
	"desc, serial (text), sign, detached, pcitype (numbers). Text in\n"
	"double quotes may use \\\" \\\\ \\n \\t \\r \\0 and \\xHH. Lines\n"
	"starting with # are comments; @count, @info and @trailing lines set\n"
	"the header's count, its info text and bytes after the records.\n"
	"Nothing is written when the listing has an error or holds no card\n"
	"and no directive (\"@count 0\" alone makes an empty table). A\n"
	"record with half a sub-identifier pair (0070:*) is warned about:\n"
	"it compares neither, so it matches every board, as * does.\n"
	"\n"
	"  -o, --output TABLE  the table to write (required; - for standard\n"
	"                      output, never a terminal); an existing TABLE\n"
	"                      is replaced only when it is a card table or\n"
	"                      empty (0 bytes), never when it is LISTING\n"
	"  -f, --force         replace TABLE whatever it holds\n"
	"  -n, --dry-run       say whether TABLE would be written, write\n"
	"                      nothing\n"
	"  -h, --help          show this help\n"
	"  -V, --version       show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

// Printed by options() for dump, whose refusals use exit_negative for bad content and fail()'s
// status for a file that cannot be read.
const char dump_help[] =
	"Usage: tvcards dump [--json] TABLE\n"
	"Print the card table TABLE (- for standard input) as a listing that\n"
	"tvcards build turns back into the same bytes. A file that is no card\n"
	"table is refused with the first finding of tvcards check, and its\n"
	"exit status.\n"
	"\n"
	"  -j, --json     print the header and every record as JSON\n"
	"  -h, --help     show this help\n"
	"  -V, --version  show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

const char check_help[] =
	"Usage: tvcards check [--json] TABLE...\n"
	"Report what tvdetect would meet in each card table: a file shorter\n"
	"than a header, a header count that differs from the records held,\n"
	"trailing bytes, records that can never match (vendor or device 0),\n"
	"records with half a sub-identifier pair (0070:*, which matches as *\n"
	"does) and duplicate records. A finding is an answer, not an error:\n"
	"it has an exit status of its own, apart from a file that cannot be\n"
	"read.\n"
	"\n"
	"  -j, --json     print the findings as JSON\n"
	"  -h, --help     show this help\n"
	"  -V, --version  show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

// The file at PATH as a table, and what check finds in it; an Error when
// it cannot be read. A file too short for a header is read, and that is
// its one finding.
Error load_table(const std::string &path, CardTable &table,
		 CheckedTable &checked)
{
	std::string bytes;

	// Set before the read, so that the entry of an unreadable file still carries its name and, in
	// why, the reason when check prints JSON.
	checked.path = path;
	if (Error e = read_whole_file(path, bytes)) {
		checked.why = e.message;
		return e;
	}
	checked.read = true;
	// A file of 10 bytes ends here with header still false and the one finding "10 bytes, shorter
	// than the 68-byte header". cmd_dump relies on that finding being there.
	if (!split_table(bytes, table)) {
		checked.findings.push_back(std::to_string(bytes.size()) +
					   " bytes, shorter than the 68-byte "
					   "header");
		return Error();
	}
	checked.header = true;
	// The count the header claims, kept beside the number of records really held, because the two
	// may differ.
	checked.header_count = table.head.infonum;
	checked.records = table.records.size();
	checked.findings = check_table(table);
	return Error();
}

// The context is a bare bool, not an options struct: --json is the only choice dump and check have
// of their own.
bool take_table_json(int opt, const char *, void *ctx)
{
	if (opt != 'j')
		return false;
	*static_cast<bool *>(ctx) = true;
	return true;
}

// Shared by dump and check, which both pass "jh" as the short options; a new entry here reaches
// both commands.
const struct option table_json_options[] = {
	{ "json", no_argument, nullptr, 'j' },
	{ "help", no_argument, nullptr, 'h' },
	{ nullptr, 0, nullptr, 0 },
};

struct BuildOptions {
	// Empty means not given, which cmd_build refuses. "-" is kept as it is and tested for at each
	// step.
	std::string output;
	bool force = false;
	bool dry_run = false;
};

bool take_build(int opt, const char *arg, void *ctx)
{
	BuildOptions *o = static_cast<BuildOptions *>(ctx);

	if (opt == 'o')
		o->output = arg;
	else if (opt == 'f')
		o->force = true;
	else if (opt == 'n')
		o->dry_run = true;
	else
		return false;
	return true;
}

// A table goes over a table, or over nothing: not over a listing or a
// list that a mistyped -o names.
Error check_build_output(const std::string &output)
{
	std::string bytes;
	CardTable old;
	struct stat st;

	// stat follows links, so a link is judged by its target. A path that cannot be examined, a
	// device or pipe, and an empty file raise no objection here; only a regular file with content
	// is read.
	if (stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
	    st.st_size == 0)
		return Error();
	// Content that cannot be read cannot be shown to be a table, so without --force it is not
	// replaced.
	if (Error e = read_whole_file(output, bytes))
		return e;
	// An empty why means the old file is a table and may be replaced; otherwise the text goes into
	// the message in brackets.
	std::string why = split_table(bytes, old) ? not_a_table_problem(old)
						  : "shorter than a header";
	if (why.empty())
		return Error();
	Error kept(output, "not a card table (" + why +
				   "), left as it is (--force replaces it)");
	// A status of its own, so that a caller can tell a file left alone from a failed read.
	kept.status = exit_kept;
	return kept;
}

} // namespace

// The listing is read and parsed to the end before the output is opened, so an error in its last
// line still leaves the old table whole.
int cmd_build(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "output", required_argument, nullptr, 'o' },
		{ "force", no_argument, nullptr, 'f' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	std::string text;
	CardTable table;
	BuildOptions o;

	if (std::optional<int> end = options(argc, argv, "o:fnh", longopts,
					     build_help, take_build, &o))
		return *end;
	const std::string &output = o.output;
	if (argc - optind != 1)
		return bad_usage("build takes one LISTING", "build");
	if (output.empty())
		return bad_usage("build needs -o TABLE", "build");
	const std::string listing = argv[optind];
	// Only for messages. The read below still needs the "-" itself.
	const std::string name = listing == "-" ? "(stdin)" : listing;

	if (o.dry_run && output == "-")
		return bad_usage(given_as('n', "--dry-run") + " needs -o FILE",
				 "build");
	// Only a terminal is refused: "-o -" into a pipe or a redirected file goes on.
	if (output == "-" && isatty(STDOUT_FILENO))
		return bad_usage("a card table is binary: not written to a "
				 "terminal (-o FILE)",
				 "build");
	// --force does not lift this check: "build a.list -o a.list" would replace its own source.
	if (Error e = output_is_input(output, { listing }))
		return fail(e);

	if (Error e = read_whole_file(listing, text)) {
		e.file = name;
		return fail(e);
	}
	if (Error e = parse_listing(name, text, table))
		return fail(e);
	// Warnings only: the record stays in the table and the exit status does not change.
	for (size_t i = 0; i < table.records.size(); i++) {
		std::string half = half_given_problem(table.records[i], i);
		if (!half.empty())
			say(half.insert(0, ": ").insert(0, name));
	}
	const std::string bytes = join_table(table);
	// Also runs for a dry run, so -n gives the same refusal and status as the real write would.
	// Standard output has no old content to protect.
	if (!o.force && output != "-")
		if (Error e = check_build_output(output))
			return fail(e);
	if (o.dry_run) {
		say_would_write(output);
		return exit_ok;
	}
	if (output == "-") {
		// Written by length, since a table may hold zero bytes, at which fputs would stop.
		if (fwrite(bytes.data(), 1, bytes.size(), stdout) !=
		    bytes.size())
			return exit_problem;
		return exit_ok;
	}
	Replacement r;
	return say_replacement(replace_file(output, bytes, r), r);
}

int cmd_dump(int argc, char **argv)
{
	CardTable table;
	CheckedTable checked;
	bool json = false;

	if (std::optional<int> end =
		    options(argc, argv, "jh", table_json_options, dump_help,
			    take_table_json, &json))
		return *end;
	if (argc - optind != 1)
		return bad_usage("dump takes one TABLE", "dump");
	const std::string path = argv[optind];
	// Without an Error, either checked.header is set or findings has one entry, so front() below
	// has something to return.
	if (Error e = load_table(path, table, checked))
		return fail(e);
	// A listing or any text read as a table is garbage as a listing:
	// refused as check finds it.
	const std::string why = !checked.header ? checked.findings.front()
						: not_a_table_problem(table);
	// Findings about a file that does have a header are not consulted here: only what
	// not_a_table_problem reports stops the dump.
	if (!why.empty()) {
		Error refused(path, why);
		refused.status = exit_negative;
		return fail(refused);
	}
	fputs((json ? dump_json(table, path) : format_listing(table, path))
		      .c_str(),
	      stdout);
	return exit_ok;
}

int cmd_check(int argc, char **argv)
{
	std::vector<CheckedTable> checked;
	bool json = false;
	// Kept apart because both can be true: with one file unreadable and another holding
	// duplicates, the status is exit_problem.
	bool unread = false, found = false;

	if (std::optional<int> end =
		    options(argc, argv, "jh", table_json_options, check_help,
			    take_table_json, &json))
		return *end;
	if (argc - optind < 1)
		return bad_usage("check needs at least one TABLE", "check");
	for (int i = optind; i < argc; i++) {
		// New for each file, so that no records carry over from the one before.
		CardTable table;
		// The reference is good only until the next emplace_back may move the vector's elements,
		// so it must not outlive this pass of the loop.
		CheckedTable &c = checked.emplace_back();
		if (Error e = load_table(argv[i], table, c)) {
			// The returned status is dropped on purpose: the remaining files are still checked,
			// and unread decides the status at the end.
			fail(e);
			unread = true;
			continue;
		}
		found = found || !c.findings.empty();
		// JSON is one document over all files and includes the final status, so it waits until the
		// loop is done.
		if (json)
			continue;
		for (const std::string &f : c.findings)
			printf("%s\n", printable(c.path + ": " + f).c_str());
		if (c.findings.empty())
			printf("%s: ok, %s\n", c.path.c_str(),
			       plural(c.records, "record").c_str());
	}
	// As grep's 2 before its 1: a file not read leaves the answer open.
	const int st = unread ? exit_problem : found ? exit_negative : exit_ok;
	if (json)
		fputs(check_json(checked, st).c_str(), stdout);
	return st;
}

} // namespace tvcards
