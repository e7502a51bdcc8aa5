// tvcards update: the three card tables from the installed kernels, pci.ids
// and the administrator's listings, rewritten only when they change.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "listing.h"
#include "pciids.h"
#include "text.h"
#include "update.h"

namespace
{

// Carries out the update command in stages: options are gathered into one UpdateOptions,
// plan_update gives each table a fate, and the plan is then reported, previewed or written. A kept
// or changed table costs only a message and a different exit status; the rest of the plan still
// goes ahead. A dry run prints the listing lines that would differ and leaves before write_update.
const char kept_text[] =
	": not made by tvcards update, left as it is (--force replaces it)";
const char changed_text[] =
	": changed by hand, left as it is (--force replaces it)";

const char update_help[] =
	"Usage: tvcards update [--root DIR] [--pci-ids FILE] [--force] [-n]\n"
	"Make /etc/recovery/bttdata, cx88data and saa7134data from the PCI\n"
	"aliases of bttv, cx8800 and saa7134 of every installed kernel\n"
	"(/lib/modules/*/modules.alias; where there is none, the shipped\n"
	"/usr/share/tvdetect/modules.alias), the boards that pci.ids lists\n"
	"under the chips they bind, and the cards of "
	"/etc/tvdetect/bttdata.list,\n"
	"cx88data.list and saa7134data.list, which are added to the table or\n"
	"take the place of the card with the same four identifiers. Tables "
	"that\n"
	"would come out the same are not written; the others are written\n"
	"together by temporary file and rename. A table that update did not\n"
	"make, or that was changed since, is left as it is.\n"
	"\n"
	"  -r, --root DIR       work on DIR/etc/recovery, DIR/etc/tvdetect,\n"
	"                       DIR/lib/modules and DIR/usr/share/tvdetect\n"
	"  -p, --pci-ids FILE   the PCI ID database (default\n"
	"                       /usr/share/misc/pci.ids, never under DIR)\n"
	"  -f, --force          replace tables that update did not make too\n"
	"  -n, --dry-run        print what would change, write nothing\n"
	"  -h, --help           show this help\n"
	"\n"
	"Exit status: 0 the tables are up to date; 1 nothing written, the\n"
	"tables as they were; 2 bad usage; 3 a table update did not make was\n"
	"kept, the others are up to date.\n";

struct UpdateOptions {
	UpdateSources src;
	bool force = false;
	bool dry_run = false;
};

// ctx must point to an UpdateOptions, as the cast is unchecked. A non-zero return makes options()
// report an unknown option; -h does not get here, since options() answers it first.
int take_update(int opt, const char *arg, void *ctx)
{
	UpdateOptions *o = static_cast<UpdateOptions *>(ctx);

	if (opt == 'r')
		o->src.root = arg;
	else if (opt == 'p')
		o->src.pci_ids = arg;
	else if (opt == 'f')
		o->force = true;
	else if (opt == 'n')
		o->dry_run = true;
	else
		return 1;
	return 0;
}

// The lines of a table's listing but the first, which counts them.
std::vector<std::string> listing_lines(const std::string &bytes)
{
	std::vector<std::string> lines;
	CardTable table;

	// Bytes that do not split as a table give no lines, so show_change then prints every line of
	// the other side as added or removed.
	if (!split_table(bytes, table))
		return lines;
	const std::string text = format_listing(table, "");
	LineSplitter split(text);
	std::string line;
	while (split.next(line))
		if (split.number() > 1)
			lines.push_back(line);
	return lines;
}

// What writing T would change, as the listing lines that go ("-") and
// come ("+").
void show_change(const TablePlan &t)
{
	std::vector<std::string> was = listing_lines(t.old);
	std::vector<std::string> now = listing_lines(t.bytes);
	std::map<std::string, int> left;

	printf("%s: would be %s\n", t.path.c_str(),
	       t.existed ? "replaced" : "created");
	// Counts lines instead of comparing positions, so duplicates matter but order does not. With
	// A, A, B before and A, B, C now, the first A uses up the only one left, the second finds 0
	// and prints "- A"; the pass below finds no C and prints "+ C".
	for (const std::string &l : now)
		left[l]++;
	for (const std::string &l : was)
		if (left[l]-- <= 0)
			printf("- %s\n", l.c_str());
	left.clear();
	for (const std::string &l : was)
		left[l]++;
	for (const std::string &l : now)
		if (left[l]-- <= 0)
			printf("+ %s\n", l.c_str());
}

} // namespace

int cmd_update(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "force", no_argument, nullptr, 'f' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	UpdateOptions o;
	UpdatePlan plan;
	ImportError err;
	std::string path, why;
	int st;

	o.src.pci_ids = default_pci_ids;
	st = options(argc, argv, "r:p:fnh", longopts, update_help, take_update,
		     &o);
	// Tests for 0 too: help ends the command with exit_ok, and only -1 means go on.
	if (st >= 0)
		return st;
	if (argc != optind)
		return bad_usage("update takes no arguments", "update");
	if (o.src.pci_ids.empty())
		return bad_usage("--pci-ids needs a file", "update");
	// "/srv/x//" becomes "/srv/x", and "/" becomes empty, the same as no --root.
	while (!o.src.root.empty() && o.src.root.back() == '/')
		o.src.root.pop_back();
	if (!plan_update(o.src, o.force, plan, err)) {
		say(import_error_text(err));
		return exit_problem;
	}
	for (const std::string &note : plan.notes)
		say(note);
	st = exit_ok;
	for (const TablePlan &t : plan.tables) {
		if (t.fate == TableFate::kept || t.fate == TableFate::changed) {
			say(t.path + (t.fate == TableFate::kept
					      ? kept_text
					      : changed_text));
			// Nothing in the loop sets st back, so one table left alone decides the status even
			// when later ones are written.
			st = exit_kept;
		} else if (t.fate == TableFate::write && o.dry_run) {
			show_change(t);
		}
	}
	// Returns st, not exit_ok, so a dry run also reports kept tables through its status.
	if (o.dry_run)
		return st;
	if (!write_update(plan, path, why)) {
		say(path + ": cannot write: " + why);
		return exit_problem;
	}
	// Said only once the write has succeeded; a dry run or a failed write returns earlier.
	for (const TablePlan &t : plan.tables)
		if (!t.emptied.empty())
			say(t.emptied);
	return st;
}
