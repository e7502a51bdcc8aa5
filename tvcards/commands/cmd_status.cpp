// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards status: whether each TV card on the bus works, and if not, which
// link of its chain broke and what to do.
#include <cstdio>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/boot_record.h"
#include "model/pciids.h"
#include "model/pcinames.h"
#include "model/status.h"
#include "model/status_prometheus.h"
#include "shared/file_io.h"

namespace tvcards
{

namespace
{

const char status_help[] =
	"Usage: tvcards status [--root DIR] [--json | --prometheus] [--pci-ids "
	"FILE]\n"
	"                      [--numeric] [-o FILE [-n]]\n"
	"Show, for every TV card on the PCI bus, the chain from the bus to\n"
	"its device nodes, one line a link with its state and, where it is\n"
	"broken, what to do: the bus, the hardware list, the card table and\n"
	"where its record came from, the start script, the boot jobs, the\n"
	"driver, the board the driver chose and the device nodes; then the\n"
	"card's sound, DVB, tuner, remote and radio (\"not present\" where\n"
	"the board has none); then one verdict line.\n"
	"\n"
	"  -r, --root DIR      read DIR/sys, DIR/proc, DIR/dev, DIR/etc and\n"
	"                      DIR/lib/modules; systemd is not asked then,\n"
	"                      and the fixes act on DIR\n"
	"  -j, --json          print JSON\n"
	"  -P, --prometheus    print Prometheus metrics (text exposition "
	"format)\n"
	"  -o, --output FILE   write to FILE, through a temporary file beside "
	"it\n"
	"                      and a rename, instead of standard output (-);\n"
	"                      never over a file that status reads\n"
	"  -n, --dry-run       say whether FILE would be written, write "
	"nothing\n"
	"  -p, --pci-ids FILE  the PCI ID database (default: the one libpci\n"
	"                      reads, never under DIR)\n"
	"      --numeric       show numbers only, no PCI names\n"
	"  -h, --help          show this help\n"
	"  -V, --version       show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

struct StatusOptions {
	StatusSources src;
	bool json = false;
	bool prometheus = false;
	bool rooted = false;
	bool dry_run = false;
	std::string output;
};

bool take_status(int opt, const char *arg, void *ctx)
{
	StatusOptions *o = static_cast<StatusOptions *>(ctx);

	if (opt == 'r') {
		o->src.root = arg;
		o->rooted = true;
	} else if (opt == 'j') {
		o->json = true;
	} else if (opt == 'P') {
		o->prometheus = true;
	} else if (opt == 'o') {
		o->output = arg;
	} else if (opt == 'p') {
		o->src.pci_ids = arg;
	} else if (opt == 'n') {
		o->dry_run = true;
	} else if (opt == opt_numeric) {
		pci_names_off();
	} else {
		return false;
	}
	return true;
}

// The files status reads that a mistyped -o could name.
std::vector<std::string> status_inputs(const StatusOptions &o)
{
	const std::string root = o.rooted ? o.src.root : "";
	std::vector<std::string> in = { o.src.pci_ids };

	for (const char *p :
	     { TVDETECT_HWCONF, TVDETECT_START_SCRIPT, TVDETECT_FAMILY0_PATH,
	       TVDETECT_FAMILY1_PATH, TVDETECT_FAMILY2_PATH })
		in.push_back(root + p);
	return in;
}

} // namespace

int cmd_status(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "json", no_argument, nullptr, 'j' },
		{ "prometheus", no_argument, nullptr, 'P' },
		{ "output", required_argument, nullptr, 'o' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "numeric", no_argument, nullptr, opt_numeric },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	StatusOptions o;

	if (std::optional<int> end = options(argc, argv, "r:jPo:p:nh", longopts,
					     status_help, take_status, &o))
		return *end;
	if (argc != optind)
		return bad_usage("status takes no arguments", "status");
	// libpci opens the list by its name, and status reads it more than
	// once: a stream would be read empty the second time.
	if (o.src.pci_ids == "-" || o.src.pci_ids == "/dev/stdin")
		return bad_usage(given_as('p', "--pci-ids") +
					 " takes a file, not standard input",
				 "status");
	if (o.json && o.prometheus)
		return bad_usage(given_as('j', "--json") + " and " +
					 given_as('P', "--prometheus") +
					 " exclude each other",
				 "status");
	// A root that is not there is a system whose status is not known.
	if (o.rooted) {
		if (Error e = check_root(o.src.root)) {
			e.status = exit_not_known;
			return fail(e);
		}
	}
	// Looked for only when not given: an empty value is refused above.
	if (o.src.pci_ids.empty())
		o.src.pci_ids = default_pci_ids();
	o.src.ask_systemd = !o.rooted;
	if (o.output == "-")
		o.output.clear();
	if (o.dry_run && o.output.empty())
		return bad_usage(given_as('n', "--dry-run") + " needs -o FILE",
				 "status");
	if (Error e = output_is_input(o.output, status_inputs(o)))
		return fail(e);
	pci_names_use_file(o.src.pci_ids);

	Status s;
	if (Error e = read_status(o.src, s))
		return fail(e);
	const std::string out =
		o.prometheus ? status_prometheus(
				       s, read_status_files(s, o.src.pci_ids,
							    o.src.ask_systemd))
		: o.json ? status_json(s)
			 : with_last_boot(status_text(s), o.src.root);
	if (o.output.empty()) {
		fputs(out.c_str(), stdout);
		return s.exit_status;
	}
	// In place, if not yet for good, when the directory cannot be
	// synced: the next run writes it again.
	if (o.dry_run) {
		say_would_write(o.output);
		return exit_ok;
	}
	Replacement r;
	return say_replacement(replace_file(o.output, out, r), r);
}

} // namespace tvcards
