// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards explain: what tvdetect would do on a system, and why.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/boot_record.h"
#include "model/explain.h"
#include "model/pcinames.h"
#include "shared/file_io.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

const char explain_help[] =
	"Usage: tvcards explain [--root DIR] [--verbose] [--json | --record "
	"FILE] [--numeric]\n"
	"Run tvdetect's detection on the files under DIR without writing\n"
	"anything, and show the hardware entries read, the groups dropped,\n"
	"for every family its table and the record that matches an entry\n"
	"(with no match, the records closest to each entry), the family\n"
	"picked and the start script it would write.\n"
	"\n"
	"  -r, --root DIR  look under DIR instead of / (DIR/etc/...)\n"
	"  -v, --verbose   show every record compared with every entry\n"
	"  -j, --json      print JSON (every record and comparison)\n"
	"      --numeric   show numbers only, no PCI names\n"
	"      --record FILE  write the decision to FILE as the boot's record\n"
	"                  (the boot runs this after tvdetect) and say it in\n"
	"                  one line, then a line for each entry that matched\n"
	"  -h, --help      show this help\n"
	"  -V, --version   show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct ExplainOptions {
	std::string root = "/";
	bool json = false;
	bool verbose = false;
	std::string record;
};

const int opt_explain_record = 0x101;

bool take_explain(int opt, const char *arg, void *ctx)
{
	ExplainOptions *o = static_cast<ExplainOptions *>(ctx);

	if (opt == 'r')
		o->root = arg;
	else if (opt == 'j')
		o->json = true;
	else if (opt == 'v')
		o->verbose = true;
	else if (opt == opt_numeric)
		pci_names_off();
	else if (opt == opt_explain_record)
		o->record = arg;
	else
		return false;
	return true;
}

// The record is written whatever the detection found: no TV card is an
// outcome of the boot like any other.
int write_boot_record(const Explanation &e, const std::string &path)
{
	std::vector<std::string> inputs = { e.hwconf, e.script.path };
	for (const FamilyResult &f : e.families)
		inputs.push_back(f.table);
	if (Error err = output_is_input(path, inputs))
		return fail(err);
	const std::string record = boot_record(e, time(nullptr));
	fputs(printable_lines(boot_record_lines(record)).c_str(), stdout);
	Replacement r;
	return say_replacement(replace_file(path, record, r), r);
}

} // namespace

int cmd_explain(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "json", no_argument, nullptr, 'j' },
		{ "verbose", no_argument, nullptr, 'v' },
		{ "numeric", no_argument, nullptr, opt_numeric },
		{ "record", required_argument, nullptr, opt_explain_record },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	ExplainOptions o;

	if (std::optional<int> end = options(argc, argv, "r:jvh", longopts,
					     explain_help, take_explain, &o))
		return *end;
	if (argc != optind)
		return bad_usage("explain takes no arguments", "explain");
	if (o.json && !o.record.empty())
		return bad_usage("--json and --record exclude each other",
				 "explain");
	if (Error e = check_root(o.root))
		return fail(e);

	Explanation e;
	if (Error err = explain(o.root, e))
		return fail(err);
	if (!o.record.empty())
		return write_boot_record(e, o.record);
	// No family picked is an answer, as grep's no line is: not an error.
	const int st = !e.hw_lines_error.empty() ? exit_problem
		       : e.picked >= 0		 ? exit_ok
						 : exit_negative;
	std::string out = o.json ? explain_json(e, st)
				 : printable_lines(explain_text(e, o.verbose));
	fputs(out.c_str(), stdout);
	// tvdetect's reader took the file, and a read error ended it early:
	// the entries shown are those it got.
	if (!e.hw_lines_error.empty()) {
		say(e.hwconf + ": " + e.hw_lines_error);
		return exit_problem;
	}
	return st;
}

} // namespace tvcards
