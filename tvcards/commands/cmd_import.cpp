// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards import: the three card tables from the kernel's alias list and
// pci.ids.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "checktv.h"
#include "commands/cli.h"
#include "commands/commands.h"
#include "model/import.h"
#include "model/listing.h"
#include "model/pciids.h"
#include "model/table.h"
#include "shared/file_io.h"

namespace tvcards
{

namespace
{

const char import_help[] =
	"Usage: tvcards import [--modules-alias FILE] [--pci-ids FILE] -o DIR\n"
	"       tvcards import [--modules-alias FILE] [--pci-ids FILE] "
	"--listing\n"
	"Write DIR/" TVDETECT_FAMILY0_TABLE ", DIR/" TVDETECT_FAMILY1_TABLE
	" and DIR/" TVDETECT_FAMILY2_TABLE " from the PCI\n"
	"aliases of bttv, cx8800 and saa7134 in a modules.alias list and the\n"
	"boards that pci.ids lists under the chips they bind. Nothing is\n"
	"written unless both files read without error. A driver of which\n"
	"the alias list holds no PCI alias is named on standard error, with\n"
	"the table it leaves holding no card.\n"
	"\n"
	"  -m, --modules-alias FILE  the alias list (default\n"
	"                            /lib/modules/$(uname -r)/modules.alias)\n"
	"  -p, --pci-ids FILE        the PCI ID database (default: the one\n"
	"                            libpci reads, else the first there of\n"
	"                            /usr/share/misc/pci.ids and\n"
	"                            /usr/share/hwdata/pci.ids)\n"
	"  -o, --output DIR          the directory to write the tables to\n"
	"  -l, --listing             print the three listings instead\n"
	"  -n, --dry-run             say which tables would be written, write\n"
	"                            nothing (with -o)\n"
	"  -h, --help                show this help\n"
	"  -V, --version             show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct ImportOptions {
	ImportSources src;
	std::string output;
	bool listing = false;
	bool dry_run = false;
};

bool take_import(int opt, const char *arg, void *ctx)
{
	ImportOptions *o = static_cast<ImportOptions *>(ctx);

	if (opt == 'm')
		o->src.modules_alias = arg;
	else if (opt == 'p')
		o->src.pci_ids = arg;
	else if (opt == 'o')
		o->output = arg;
	else if (opt == 'l')
		o->listing = true;
	else if (opt == 'n')
		o->dry_run = true;
	else
		return false;
	return true;
}

// The three tables go to temporary files first and are renamed only when
// all are written, so that a failure to write leaves the old set whole.
// The renames themselves are three: when the second or third fails, each
// table is still whole, either the old one or the new one, but the set is
// mixed, old tables beside new ones, until the next import (import does not
// read the old tables, so it cannot put them back as update does), and the
// message says which is which. The directory is synced once the three are
// in place.
int write_tables(const std::string &dir, const CardTable (&tables)[INFILE_NUM])
{
	std::vector<FileChange> set(INFILE_NUM);
	Replacement r;

	for (int f = 0; f < INFILE_NUM; f++) {
		set[f].path = dir + "/" + tv_families[f].name;
		set[f].bytes = join_table(tables[f]);
	}
	return say_replacement(replace_files(set, r), r);
}

} // namespace

int cmd_import(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "modules-alias", required_argument, nullptr, 'm' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "output", required_argument, nullptr, 'o' },
		{ "listing", no_argument, nullptr, 'l' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	CardTable tables[INFILE_NUM];
	ImportOptions o;
	struct stat dir;

	o.src.modules_alias = default_modules_alias();
	if (std::optional<int> end = options(argc, argv, "m:p:o:lnh", longopts,
					     import_help, take_import, &o))
		return *end;
	if (argc != optind)
		return bad_usage("import takes no arguments", "import");
	// Looked for only when not given: an empty value is refused above.
	if (o.src.pci_ids.empty())
		o.src.pci_ids = default_pci_ids();
	if (o.listing && !o.output.empty())
		return bad_usage("import takes -o DIR or --listing, not both",
				 "import");
	if (!o.listing && o.output.empty())
		return bad_usage("import needs -o DIR or --listing", "import");
	if (o.dry_run && o.listing)
		return bad_usage(given_as('n', "--dry-run") + " needs -o DIR",
				 "import");
	// Before any work, and named as given: not as the first table in it.
	if (!o.listing && stat(o.output.c_str(), &dir) != 0)
		return fail(errno_error(o.output, errno));
	if (!o.listing && !S_ISDIR(dir.st_mode))
		return fail(errno_error(o.output, ENOTDIR));
	for (int f = 0; !o.listing && f < INFILE_NUM; f++)
		if (Error e = output_is_input(
			    o.output + "/" + tv_families[f].name,
			    { o.src.modules_alias, o.src.pci_ids }))
			return fail(e);
	if (Error e = import_tables(o.src, tables))
		return fail(e);
	// Aliases of at least one driver are there (none is an error): a
	// kernel may be built without the others, so their tables are made,
	// but empty, and tvdetect will never pick their families.
	for (int f = 0; f < INFILE_NUM; f++)
		if (tables[f].records.empty())
			say(no_alias_text(
				o.src.modules_alias, f,
				o.listing ? std::string(tv_families[f].name)
					  : o.output + "/" +
						    tv_families[f].name));
	for (int f = 0; o.dry_run && f < INFILE_NUM; f++)
		say_would_write(o.output + "/" + tv_families[f].name);
	if (o.dry_run)
		return exit_ok;
	if (!o.listing)
		return write_tables(o.output, tables);
	for (int f = 0; f < INFILE_NUM; f++)
		fputs(format_listing(tables[f], tv_families[f].name).c_str(),
		      stdout);
	return exit_ok;
}

} // namespace tvcards
