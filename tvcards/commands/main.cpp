// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards: builds, shows, checks and explains the card tables that tvdetect
// reads, and writes the files it reads. Each command lives in a file of its
// own (cmd_*.cpp); this one picks it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <getopt.h>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/commands.h"
#include "shared/std_streams.h"
#include "shared/text.h"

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
	"  help [COMMAND]          show this help, or COMMAND's\n"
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

struct Command {
	const char *name;
	int (*run)(int, char **);
};

const Command commands[] = {
	{ "build", cmd_build },	  { "dump", cmd_dump },
	{ "check", cmd_check },	  { "explain", cmd_explain },
	{ "hwconf", cmd_hwconf }, { "import", cmd_import },
	{ "update", cmd_update }, { "adopt", cmd_adopt },
	{ "status", cmd_status },
};

const Command *find_command(const char *name)
{
	for (const Command &c : commands)
		if (strcmp(name, c.name) == 0)
			return &c;
	return nullptr;
}

// The edits (a letter added, left out, changed, or two swapped) that make
// A into B.
size_t edits_between(const std::string &a, const std::string &b)
{
	std::vector<std::vector<size_t>> d(a.size() + 1,
					   std::vector<size_t>(b.size() + 1));

	for (size_t i = 0; i <= a.size(); i++)
		d[i][0] = i;
	for (size_t j = 0; j <= b.size(); j++)
		d[0][j] = j;
	for (size_t i = 1; i <= a.size(); i++)
		for (size_t j = 1; j <= b.size(); j++) {
			d[i][j] = std::min(
				{ d[i - 1][j] + 1, d[i][j - 1] + 1,
				  d[i - 1][j - 1] + (a[i - 1] != b[j - 1]) });
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] &&
			    a[i - 2] == b[j - 1])
				d[i][j] =
					std::min(d[i][j], d[i - 2][j - 2] + 1);
		}
	return d[a.size()][b.size()];
}

// "unknown command 'stauts'", and the commands it may be a slip for: those
// it begins, or else the nearest within two edits (fewer than its
// letters, so that a short word is not everything).
int unknown_command(const std::string &typed)
{
	std::vector<std::string> near;
	size_t best = 2;
	std::string msg = "unknown command '" + typed + "'";
	bool begun;

	for (const Command &c : commands)
		if (!typed.empty() &&
		    std::string(c.name).compare(0, typed.size(), typed) == 0)
			near.push_back(c.name);
	begun = !near.empty();
	for (const Command &c : commands) {
		const size_t n = edits_between(typed, c.name);

		if (begun || n >= typed.size() || n > best)
			continue;
		if (n < best)
			near.clear();
		best = n;
		near.push_back(c.name);
	}
	for (std::string &n : near)
		n.insert(0, "'").append("'");
	if (!near.empty()) {
		msg += "; did you mean ";
		msg += listed_words(near, "or");
		msg += "?";
	}
	return bad_usage(msg, nullptr);
}

// tvcards help [COMMAND]: the tool's help, or the command's, as --help
// gives them.
int cmd_help(int argc, char **argv)
{
	const Command *c;

	if (std::optional<int> end = options(argc, argv, "h", help_only,
					     usage_text, nullptr, nullptr))
		return *end;
	if (argc - optind > 1)
		return bad_usage("help takes one COMMAND at most", "help");
	// help's own help is the tool's, which says what help does.
	if (optind == argc || strcmp(argv[optind], "help") == 0) {
		fputs(usage_text, stdout);
		return exit_ok;
	}
	c = find_command(argv[optind]);
	if (c == nullptr)
		return unknown_command(argv[optind]);
	std::string name = c->name, help = "--help";
	char *help_args[] = { name.data(), help.data(), nullptr };

	return c->run(2, help_args);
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
	const Command *c;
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
	c = find_command(argv[optind]);
	if (c == nullptr && strcmp(argv[optind], "help") != 0)
		return unknown_command(argv[optind]);
	if (fflush(stdout) != 0) {
		say("write error on standard output");
		return exit_problem;
	}
	return finish(run(c ? c->run : cmd_help, argc - optind, argv + optind));
}
