// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards explain: what tvdetect would do on a system, and why.
#include <cstdio>
#include <string>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/explain.h"
#include "model/pcinames.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Carries out the explain command: explain() fills one Explanation from the files under the root,
// and that is printed as text or JSON. The exit status is worked out from the same result before
// printing, because the JSON output is given it as well.
const char explain_help[] =
	"Usage: tvcards explain [--root DIR] [--verbose] [--json] [--numeric]\n"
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
	"  -h, --help      show this help\n"
	"  -V, --version   show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct ExplainOptions {
	// Not empty as in other commands, so check_root sets a root even when --root is absent.
	std::string root = "/";
	bool json = false;
	bool verbose = false;
};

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
	else
		return false;
	return true;
}

} // namespace

int cmd_explain(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "json", no_argument, nullptr, 'j' },
		{ "verbose", no_argument, nullptr, 'v' },
		{ "numeric", no_argument, nullptr, opt_numeric },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	ExplainOptions o;

	if (std::optional<int> end = options(argc, argv, "r:jvh", longopts,
					     explain_help, take_explain, &o))
		return *end;
	if (argc != optind)
		return bad_usage("explain takes no arguments", "explain");
	if (Error e = check_root(o.root))
		return fail(e);

	Explanation e;
	// An Error here ends the command with nothing shown, unlike hw_lines_error, which still lets
	// the partial result be printed.
	if (Error err = explain(o.root, e))
		return fail(err);
	// No family picked is an answer, as grep's no line is: not an error.
	const int st = !e.hw_lines_error.empty() ? exit_problem
		       : e.picked >= 0		 ? exit_ok
						 : exit_negative;
	// Only the text form heeds --verbose and goes through printable_lines; the JSON is printed as
	// explain_json returns it.
	std::string out = o.json ? explain_json(e, st)
				 : printable_lines(explain_text(e, o.verbose));
	fputs(out.c_str(), stdout);
	// tvdetect's reader took the file, and a read error ended it early:
	// the entries shown are those it got.
	if (!e.hw_lines_error.empty()) {
		say(e.hwconf + ": " + e.hw_lines_error);
		return exit_problem;
	}
	// Family numbers start at 0, so picked == 0 is a match and gives exit_ok; only a negative
	// value gives exit_negative.
	return st;
}

} // namespace tvcards
