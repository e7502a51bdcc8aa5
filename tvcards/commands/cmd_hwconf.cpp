// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards hwconf: the hardware list from the PCI bus.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/hwconf.h"
#include "model/pciids.h"
#include "model/pcinames.h"
#include "shared/marks.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// Collects the command line into HwconfOptions, reads the PCI functions below the chosen sysfs
// directory into a vector and renders them as one text, which goes to standard output or replaces
// a file. Options are only recorded while they are parsed; combinations are judged afterwards, so
// their order on the command line does not matter. Usage errors and a clash with the ID database
// are refused before the bus is read.
const char hwconf_help[] =
	"Usage: tvcards hwconf [--sysfs DIR] [-o FILE] [--force] [-n] "
	"[--numeric]\n"
	"Write the hardware list that tvdetect reads, one block per PCI\n"
	"function in bus order, read from the PCI bus through libpci. Its\n"
	"first line is \"" TVCARDS_HWCONF_MARK "\".\n"
	"\n"
	"  -s, --sysfs DIR    read DIR/bus/pci instead of /sys/bus/pci\n"
	"  -o, --output FILE  write FILE (by temporary file and rename)\n"
	"                     instead of standard output (-); an existing\n"
	"                     FILE is replaced only when its first line is\n"
	"                     that mark or it is empty (0 bytes)\n"
	"  -f, --force        replace FILE whatever its first line (with -o)\n"
	"  -n, --dry-run      say whether FILE would be written, write "
	"nothing\n"
	"      --numeric      numbers only in desc, no PCI names\n"
	"  -h, --help         show this help\n"
	"  -V, --version      show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct HwconfOptions {
	std::string sysfs = "/sys";
	// Points into argv rather than holding a copy. Null also stands for a given "-".
	const char *output = nullptr; // standard output
	bool force = false;
	bool dry_run = false;
};

// False means the letter was not handled here, as with 'h'. --numeric has no field in
// HwconfOptions: it takes effect at once, before the bus is read.
bool take_hwconf(int opt, const char *arg, void *ctx)
{
	HwconfOptions *o = static_cast<HwconfOptions *>(ctx);

	if (opt == 's')
		o->sysfs = arg;
	else if (opt == 'o')
		o->output = arg;
	else if (opt == 'f')
		o->force = true;
	else if (opt == 'n')
		o->dry_run = true;
	else if (opt == opt_numeric)
		pci_names_off();
	else
		return false;
	return true;
}

} // namespace

int cmd_hwconf(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "sysfs", required_argument, nullptr, 's' },
		{ "output", required_argument, nullptr, 'o' },
		{ "force", no_argument, nullptr, 'f' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "numeric", no_argument, nullptr, opt_numeric },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	std::vector<PciFunction> fns;
	HwconfOptions o;

	if (std::optional<int> end = options(argc, argv, "s:o:fnh", longopts,
					     hwconf_help, take_hwconf, &o))
		return *end;
	if (argc != optind)
		return bad_usage("hwconf takes no arguments", "hwconf");
	// Folded to null ahead of the two checks below, so "-f -o -" is refused just like -f without
	// -o.
	if (o.output != nullptr && std::string(o.output) == "-")
		o.output = nullptr;
	if (o.force && o.output == nullptr)
		return bad_usage(given_as('f', "--force") + " needs -o FILE",
				 "hwconf");
	if (o.dry_run && o.output == nullptr)
		return bad_usage(given_as('n', "--dry-run") + " needs -o FILE",
				 "hwconf");
	if (o.output != nullptr)
		if (Error e = output_is_input(
			    o.output, { libpci_ids_file(), default_pci_ids() }))
			return fail(e);
	if (Error e = read_pci_bus(o.sysfs, fns))
		return fail(e);
	// The whole text exists before any output is touched, so a failed bus read leaves an old file
	// as it was.
	const std::string text = hwconf_text(fns);
	if (o.output == nullptr) {
		fputs(text.c_str(), stdout);
		return exit_ok;
	}
	if (o.dry_run) {
		// Given the same force flag as the real write. The bus has been read by now, so a dry run
		// also fails when that fails.
		if (Error e = may_write_hwconf(o.output, o.force))
			return fail(e);
		say_would_write(o.output);
		return exit_ok;
	}
	Replacement r;
	return say_replacement(write_hwconf(o.output, text, o.force, r), r);
}

} // namespace tvcards
