// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards: builds, shows, checks and explains the card tables that tvdetect
// reads, and writes the files it reads. Each command lives in a file of its
// own (cmd_*.cpp); this one picks it.
#include <cstdio>
#include <cstring>
#include <exception>
#include <getopt.h>
#include <new>
#include <string>

#include "commands/cli.h"
#include "commands/commands.h"
#include "shared/std_streams.h"

namespace tvcards
{

namespace
{

const char usage_text[] =
	"Usage: tvcards status [--root DIR]   (first: does the TV card work?)\n"
	"  or:  tvcards COMMAND [OPTION]... [ARG]...\n"
	"Say whether the TV card works and why not, and build, show, check\n"
	"and explain the card tables of tvdetect.\n"
	"\n"
	"Commands:\n"
	"  build LISTING -o TABLE  write a card table from a card listing\n"
	"  dump TABLE              print a card table as a listing\n"
	"  check TABLE...          report what tvdetect would meet in tables\n"
	"  explain [--root DIR]    show what tvdetect would do and why\n"
	"  hwconf [-o FILE]        write the hardware list from the PCI bus\n"
	"  import -o DIR           write the three tables from the kernel's\n"
	"                          alias list and pci.ids\n"
	"  update [--root DIR]     make the three tables from the installed\n"
	"                          kernels, pci.ids and " TVDETECT_LISTING_DIR
	"\n"
	"  adopt [--root DIR]      take the cards added by hand to tables\n"
	"                          moved aside on an upgrade into\n"
	"                          " TVDETECT_LISTING_DIR "\n"
	"  status [--root DIR]     show whether each TV card works, link by\n"
	"                          link from the bus to its device nodes\n"
	"\n"
	"Options:\n"
	"  -h, --help     show this help, or a command's with COMMAND --help\n"
	"  -V, --version  show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

// Help and version text go through here too, so that a failed standard
// output is an error whatever was written.
int finish(int st)
{
	if (fflush(stdout) != 0 || ferror(stdout)) {
		say(std_stream_closed(1) ? "standard output is closed"
					 : "write error on standard output");
		return exit_problem;
	}
	return st;
}

// The commands report what they meet themselves; an exception that gets
// here is a fault of the tool, said as such rather than left to abort.
int run(int (*cmd)(int, char **), int argc, char **argv)
{
	try {
		return cmd(argc, argv);
	} catch (const std::bad_alloc &) {
		say("out of memory");
	} catch (const std::exception &e) {
		say(std::string("internal error: ") + e.what());
	} catch (...) {
		say("internal error: unknown exception");
	}
	return exit_problem;
}

} // namespace

} // namespace tvcards

int main(int argc, char **argv)
{
	using namespace tvcards;

	static const struct option longopts[] = {
		{ "help", no_argument, nullptr, 'h' },
		{ "version", no_argument, nullptr, 'V' },
		{ nullptr, 0, nullptr, 0 }
	};
	static const struct {
		const char *name;
		int (*run)(int, char **);
	} commands[] = {
		{ "build", cmd_build },	  { "dump", cmd_dump },
		{ "check", cmd_check },	  { "explain", cmd_explain },
		{ "hwconf", cmd_hwconf }, { "import", cmd_import },
		{ "update", cmd_update }, { "adopt", cmd_adopt },
		{ "status", cmd_status },
	};
	int opt;

	if (!hold_closed_streams()) {
		say("out of memory");
		return exit_problem;
	}
	opterr = 0;
	// Options before the command are the tool's own; the rest belong to
	// the command.
	while ((opt = getopt_long(argc, argv, "+hV", longopts, nullptr)) !=
	       -1) {
		if (opt == 'h') {
			fputs(usage_text, stdout);
			return finish(exit_ok);
		}
		if (opt == 'V') {
			print_version();
			return finish(exit_ok);
		}
		return bad_usage(std::string("unknown option '") +
					 argv[optind - 1] + "'",
				 nullptr);
	}
	if (optind >= argc)
		return bad_usage("missing command", nullptr);
	for (const auto &c : commands)
		if (strcmp(argv[optind], c.name) == 0) {
			if (fflush(stdout) != 0) {
				say("write error on standard output");
				return exit_problem;
			}
			return finish(run(c.run, argc - optind, argv + optind));
		}
	return bad_usage(std::string("unknown command '") + argv[optind] + "'",
			 nullptr);
}
