// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards adopt: the cards that the administrator added to a table which an
// upgrade moved aside, taken into the listings that update reads.
#include <cstdio>
#include <string>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/adopt.h"
#include "model/listing.h"
#include "model/pciids.h"
#include "model/update.h"
#include "shared/file_io.h"
#include "shared/lock.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Carries out the adopt command: it checks the options and the root, takes the table lock, has
// plan_adoption work out which cards each moved-aside table contributes, writes the listings
// unless this is a dry run, and prints the result per table. Each step that fails ends the command
// with its own status, so the summary on standard output appears only when all before it went
// well.
const char adopt_help[] =
	"Usage: tvcards adopt [--root DIR] [--pci-ids FILE] [--suffix SUFFIX]\n"
	"                     [-n]\n"
	"Take into " TVDETECT_LISTING_DIR
	"/NAME.list the cards that a table moved aside\n"
	"on an upgrade holds and that tvcards update does not make: the\n"
	"tables that tvdetect 1.0.0 shipped as configuration files and that\n"
	"were changed by hand, " TVDETECT_FAMILY0_PATH
	".dpkg-bak, " TVDETECT_FAMILY1_TABLE ".dpkg-bak\n"
	"and " TVDETECT_FAMILY2_TABLE
	".dpkg-bak. A card is taken when no record that update\n"
	"would make and no card of the listing has its four identifiers (its\n"
	"name may differ with pci.ids); each is taken once, half a\n"
	"sub-identifier pair as *, and records beyond the header's count are\n"
	"not, as tvdetect never read them. The listings that gain cards are\n"
	"written together by temporary file and rename; the tables moved\n"
	"aside stay as they are. Run tvcards update afterwards to make the\n"
	"tables with them; a second adopt finds them in the listings and "
	"takes\n"
	"nothing twice.\n"
	"\n"
	"  -r, --root DIR       work on DIR" TVDETECT_TABLE_DIR
	", DIR" TVDETECT_LISTING_DIR " "
	"and\n"
	"                       the sources of update under DIR\n"
	"  -p, --pci-ids FILE   the PCI ID database, as for update\n"
	"  -s, --suffix SUFFIX  what follows the table's name in the file "
	"moved\n"
	"                       aside (default .dpkg-bak; .rpmsave for rpm)\n"
	"  -n, --dry-run        print what would be taken, write nothing\n"
	"  -h, --help           show this help\n"
	"  -V, --version        show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct AdoptOptions {
	UpdateSources src;
	std::string suffix = ".dpkg-bak";
	bool dry_run = false;
};

bool take_adopt(int opt, const char *arg, void *ctx)
{
	AdoptOptions *o = static_cast<AdoptOptions *>(ctx);

	if (opt == 'r')
		o->src.root = arg;
	else if (opt == 'p')
		o->src.pci_ids = arg;
	else if (opt == 's')
		o->suffix = arg;
	else if (opt == 'n')
		o->dry_run = true;
	else
		return false;
	return true;
}

void show(const AdoptTable &a, bool dry_run)
{
	// A table with no moved-aside file is passed over in silence; one that was found but yields no
	// cards still gets a line.
	if (!a.found)
		return;
	if (a.cards.empty()) {
		printf("%s: no card that update does not make; nothing taken\n",
		       a.backup.c_str());
		return;
	}
	printf("%s: %s that update does not make, %s %s\n", a.backup.c_str(),
	       plural(a.cards.size(), "card").c_str(),
	       dry_run ? "would be added to" : "added to", a.listing.c_str());
	// The format adds no newline, so the line end has to come from card_line.
	for (const TVSETFILEINFO &r : a.cards)
		printf("+ %s", card_line(r).c_str());
}

} // namespace

int cmd_adopt(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "suffix", required_argument, nullptr, 's' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	AdoptOptions o;
	AdoptPlan plan;
	int lock;

	// The condition asks whether a status is present, not whether it is non-zero: help gives
	// exit_ok and must still end the command.
	if (std::optional<int> end = options(argc, argv, "r:p:s:nh", longopts,
					     adopt_help, take_adopt, &o))
		return *end;
	if (argc != optind)
		return bad_usage("adopt takes no arguments", "adopt");
	// The suffix follows a table's file name, so a slash, as in "/../x", would lead out of the
	// table directory. The default has none, so given_as finds the option as it was typed.
	if (o.suffix.find('/') != std::string::npos)
		return bad_usage(given_as('s', "--suffix") + " '" + o.suffix +
					 "' names another directory",
				 "adopt");
	// Has to come before the slashes are stripped: "/" would by then be empty, which check_root
	// takes as no --root and so skips set_root.
	if (Error e = check_root(o.src.root))
		return fail(e);
	// options() refuses an empty value, so empty here means that -p was not given.
	if (o.src.pci_ids.empty())
		o.src.pci_ids = default_pci_ids();
	while (!o.src.root.empty() && o.src.root.back() == '/')
		o.src.root.pop_back();
	// The listings that update reads change: not while one runs.
	if (Error e = lock_tables(o.src.root + TVDETECT_TABLE_DIR, o.dry_run,
				  default_lock_wait_seconds, lock))
		return fail(e);
	// Run for each family before planning, because pci.ids is read as a source and must not also
	// be a listing that gets written.
	for (int f = 0; f < INFILE_NUM; f++)
		if (Error e = output_is_input(local_listing(o.src.root, f),
					      { o.src.pci_ids }))
			return fail(e);
	if (Error e = plan_adoption(o.src, o.suffix, plan))
		return fail(e);
	if (!o.dry_run) {
		Replacement r;
		// say_replacement takes r by reference, so it sees what write_adoption left there whatever
		// the order in which the arguments are evaluated. Success is exit_ok, zero, and falls
		// through to the summary.
		if (int failed = say_replacement(
			    write_adoption(plan, o.src.root, r), r))
			return failed;
	}
	for (const AdoptTable &a : plan.tables)
		show(a, o.dry_run);
	return exit_ok;
}

} // namespace tvcards
