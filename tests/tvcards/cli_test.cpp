// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: help, version, usage errors and their exit status.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "model/pciids.h"
#include "model/status/link_type.h"
#include "shared/exitcodes.h"
#include "sysfs_tree.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace cli_test
{

namespace
{

// One command line and its outcome. An empty out_starts is a prefix of any output, so such a row
// puts no condition on standard output, while an empty err demands that standard error be empty.
struct Usage {
	std::vector<std::string> args;
	int status;
	std::string out_starts; // standard output begins with this
	std::string err; // standard error is exactly this
};

const Usage usages[] = {
	// An administrator's first step, on the first line.
	{ { "--help" },
	  0,
	  "Usage: tvcards status [--root DIR]   (first: ",
	  "" },
	{ { "-h" }, 0, "Usage: tvcards status [--root DIR]", "" },
	{ { "build", "--help" },
	  0,
	  "Usage: tvcards build LISTING -o TABLE",
	  "" },
	{ { "dump", "-h" }, 0, "Usage: tvcards dump [--json] TABLE", "" },
	{ { "check", "--help" },
	  0,
	  "Usage: tvcards check [--json] TABLE...",
	  "" },
	{ { "explain", "--help" },
	  0,
	  "Usage: tvcards explain [--root DIR]",
	  "" },
	{ { "hwconf", "--help" },
	  0,
	  "Usage: tvcards hwconf [--sysfs DIR] [-o FILE] [--force] [-n] "
	  "[--numeric]\n",
	  "" },
	{ { "import", "--help" },
	  0,
	  "Usage: tvcards import [--modules-alias FILE] [--pci-ids FILE] -o "
	  "DIR\n",
	  "" },
	{ {}, 2, "", "tvcards: missing command\nTry 'tvcards --help'.\n" },
	{ { "import" },
	  2,
	  "",
	  "tvcards: import needs -o DIR or --listing\nTry 'tvcards "
	  "import --help'.\n" },
	{ { "import", "-o", "x", "--listing" },
	  2,
	  "",
	  "tvcards: import takes -o DIR or --listing, not both\nTry 'tvcards "
	  "import --help'.\n" },
	{ { "import", "--listing", "-o", "x" },
	  2,
	  "",
	  "tvcards: import takes -o DIR or --listing, not both\nTry 'tvcards "
	  "import --help'.\n" },
	{ { "explain", "--json=1" },
	  2,
	  "",
	  "tvcards: --json takes no value\nTry 'tvcards explain --help'.\n" },
	{ { "hwconf", "--force" },
	  2,
	  "",
	  "tvcards: --force needs -o FILE\nTry 'tvcards hwconf --help'.\n" },
	{ { "build", "x", "-o", "a", "-o", "b" },
	  2,
	  "",
	  "tvcards: -o given twice\nTry 'tvcards build --help'.\n" },
	// The second one is named as it was given.
	{ { "import", "-o", "a", "--output=b" },
	  2,
	  "",
	  "tvcards: --output given twice\nTry 'tvcards import --help'.\n" },
	{ { "status", "--root", "/", "-r", "/" },
	  2,
	  "",
	  "tvcards: -r given twice\nTry 'tvcards status --help'.\n" },
	{ { "explain", "-r/", "--root", "/" },
	  2,
	  "",
	  "tvcards: --root given twice\nTry 'tvcards explain --help'.\n" },
	{ { "update", "--root=/", "--ro", "/" },
	  2,
	  "",
	  "tvcards: --ro given twice\nTry 'tvcards update --help'.\n" },
	{ { "update", "-x", "1", "-fr/", "-r/" },
	  2,
	  "",
	  "tvcards: -r given twice\nTry 'tvcards update --help'.\n" },
	// An abbreviation of two long options is neither.
	{ { "status", "--p", "x" },
	  2,
	  "",
	  "tvcards: option '--p' is ambiguous: --prometheus or --pci-ids\nTry "
	  "'tvcards status --help'.\n" },
	{ { "status", "--p=x" },
	  2,
	  "",
	  "tvcards: option '--p' is ambiguous: --prometheus or --pci-ids\nTry "
	  "'tvcards status --help'.\n" },
	{ { "import", "--p", "", "--listing" },
	  2,
	  "",
	  "tvcards: --p is empty\nTry 'tvcards import --help'.\n" },
	// help COMMAND is COMMAND --help; a slip of a command is named.
	{ { "help" }, 0, "Usage: tvcards status [--root DIR]", "" },
	{ { "help", "status" },
	  0,
	  "Usage: tvcards status [--root DIR] [--json",
	  "" },
	{ { "help", "--help" }, 0, "Usage: tvcards status [--root DIR]", "" },
	{ { "help", "help" }, 0, "Usage: tvcards status [--root DIR]", "" },
	{ { "help", "stauts" },
	  2,
	  "",
	  "tvcards: unknown command 'stauts'; did you mean 'status'?\nTry "
	  "'tvcards --help'.\n" },
	{ { "help", "dump", "check" },
	  2,
	  "",
	  "tvcards: help takes one COMMAND at most\nTry 'tvcards help "
	  "--help'.\n" },
	{ { "help", "-n" },
	  2,
	  "",
	  "tvcards: unknown option '-n'\nTry 'tvcards help --help'.\n" },
	{ { "st" },
	  2,
	  "",
	  "tvcards: unknown command 'st'; did you mean 'status'?\nTry "
	  "'tvcards --help'.\n" },
	{ { "chek", "x" },
	  2,
	  "",
	  "tvcards: unknown command 'chek'; did you mean 'check'?\nTry "
	  "'tvcards --help'.\n" },
	{ { "updaet" },
	  2,
	  "",
	  "tvcards: unknown command 'updaet'; did you mean 'update'?\nTry "
	  "'tvcards --help'.\n" },
	{ { "Explain" },
	  2,
	  "",
	  "tvcards: unknown command 'Explain'; did you mean 'explain'?\nTry "
	  "'tvcards --help'.\n" },
	{ { "xy" },
	  2,
	  "",
	  "tvcards: unknown command 'xy'\nTry 'tvcards --help'.\n" },
	{ { "hwconf", "-o", "a", "-o", "a" },
	  2,
	  "",
	  "tvcards: -o given twice\nTry 'tvcards hwconf --help'.\n" },
	{ { "import", "--listing", "extra" },
	  2,
	  "",
	  "tvcards: import takes no arguments\nTry 'tvcards import "
	  "--help'.\n" },
	{ { "import", "--pci-ids" },
	  2,
	  "",
	  "tvcards: --pci-ids needs a value\nTry 'tvcards import --help'.\n" },
	{ { "frobnicate" },
	  2,
	  "",
	  "tvcards: unknown command 'frobnicate'\nTry 'tvcards --help'.\n" },
	{ { "build", "cards.list" },
	  2,
	  "",
	  "tvcards: build needs -o TABLE\nTry 'tvcards build --help'.\n" },
	{ { "build", "-o", "x" },
	  2,
	  "",
	  "tvcards: build takes one LISTING\nTry 'tvcards build --help'.\n" },
	{ { "dump" },
	  2,
	  "",
	  "tvcards: dump takes one TABLE\nTry 'tvcards dump --help'.\n" },
	{ { "check" },
	  2,
	  "",
	  "tvcards: check needs at least one TABLE\nTry 'tvcards check "
	  "--help'.\n" },
	{ { "explain", "extra" },
	  2,
	  "",
	  "tvcards: explain takes no arguments\nTry 'tvcards explain "
	  "--help'.\n" },
	{ { "explain", "--bogus" },
	  2,
	  "",
	  "tvcards: unknown option '--bogus'\nTry 'tvcards explain "
	  "--help'.\n" },
	{ { "hwconf", "extra" },
	  2,
	  "",
	  "tvcards: hwconf takes no arguments\nTry 'tvcards hwconf "
	  "--help'.\n" },
	// An empty value, as an unset variable in a script gives it, in every
	// way an option takes one.
	{ { "hwconf", "-o", "" },
	  2,
	  "",
	  "tvcards: -o is empty\nTry 'tvcards hwconf --help'.\n" },
	{ { "hwconf", "--sysfs", "" },
	  2,
	  "",
	  "tvcards: --sysfs is empty\nTry 'tvcards hwconf --help'.\n" },
	{ { "adopt", "extra" },
	  2,
	  "",
	  "tvcards: adopt takes no arguments\nTry 'tvcards adopt --help'.\n" },
	{ { "adopt", "--suffix", "" },
	  2,
	  "",
	  "tvcards: --suffix is empty\nTry 'tvcards adopt --help'.\n" },
	{ { "adopt", "-s", "../x" },
	  2,
	  "",
	  "tvcards: -s '../x' names another directory\nTry 'tvcards "
	  "adopt --help'.\n" },
	{ { "update", "--root", "" },
	  2,
	  "",
	  "tvcards: --root is empty\nTry 'tvcards update --help'.\n" },
	{ { "update", "-fr", "" },
	  2,
	  "",
	  "tvcards: -r is empty\nTry 'tvcards update --help'.\n" },
	{ { "update", "--pci-ids=" },
	  2,
	  "",
	  "tvcards: --pci-ids is empty\nTry 'tvcards update --help'.\n" },
	{ { "update", "--exclude-kernel", "6.1.0-9-686", "-x", "" },
	  2,
	  "",
	  "tvcards: -x is empty\nTry 'tvcards update --help'.\n" },
	{ { "update", "--wait", "" },
	  2,
	  "",
	  "tvcards: --wait is empty\nTry 'tvcards update --help'.\n" },
	{ { "explain", "--ro", "" },
	  2,
	  "",
	  "tvcards: --ro is empty\nTry 'tvcards explain --help'.\n" },
	{ { "import", "-p", "", "--listing" },
	  2,
	  "",
	  "tvcards: -p is empty\nTry 'tvcards import --help'.\n" },
	{ { "import", "--modules-alias", "", "--listing" },
	  2,
	  "",
	  "tvcards: --modules-alias is empty\nTry 'tvcards import "
	  "--help'.\n" },
	{ { "build", "x", "--output=" },
	  2,
	  "",
	  "tvcards: --output is empty\nTry 'tvcards build --help'.\n" },
	{ { "update", "--wait", "1m" },
	  2,
	  "",
	  "tvcards: --wait takes seconds, 0 to 86400, not '1m'\nTry "
	  "'tvcards update --help'.\n" },
	{ { "update", "-w", "-1" },
	  2,
	  "",
	  "tvcards: -w takes seconds, 0 to 86400, not '-1'\nTry "
	  "'tvcards update --help'.\n" },
	{ { "update", "-w", "86401" },
	  2,
	  "",
	  "tvcards: -w takes seconds, 0 to 86400, not '86401'\nTry "
	  "'tvcards update --help'.\n" },
	{ { "update", "-w", "1", "--wait=2" },
	  2,
	  "",
	  "tvcards: --wait given twice\nTry 'tvcards update --help'.\n" },
	{ { "build", "x", "-o" },
	  2,
	  "",
	  "tvcards: -o needs a value\nTry 'tvcards build --help'.\n" },
	{ { "--bogus" },
	  2,
	  "",
	  "tvcards: unknown option '--bogus'\nTry 'tvcards --help'.\n" },
	// -n is --dry-run wherever it is taken; the names switch is
	// --numeric alone, and a command refuses what it does not take.
	{ { "explain", "-n" },
	  2,
	  "",
	  "tvcards: unknown option '-n'\nTry 'tvcards explain --help'.\n" },
	{ { "status", "-n" },
	  2,
	  "",
	  "tvcards: -n needs -o FILE\nTry 'tvcards status --help'.\n" },
	{ { "status", "--dry" },
	  2,
	  "",
	  "tvcards: --dry needs -o FILE\nTry 'tvcards status --help'.\n" },
	{ { "status", "-jP" },
	  2,
	  "",
	  "tvcards: -j and -P exclude each other\nTry 'tvcards status "
	  "--help'.\n" },
	{ { "status", "--prom", "--json" },
	  2,
	  "",
	  "tvcards: --json and --prom exclude each other\nTry 'tvcards "
	  "status --help'.\n" },
	{ { "status", "-p", "-" },
	  2,
	  "",
	  "tvcards: -p takes a file, not standard input\nTry 'tvcards "
	  "status --help'.\n" },
	{ { "import", "-n", "--listing" },
	  2,
	  "",
	  "tvcards: -n needs -o DIR\nTry 'tvcards import --help'.\n" },
	{ { "hwconf", "-n" },
	  2,
	  "",
	  "tvcards: -n needs -o FILE\nTry 'tvcards hwconf --help'.\n" },
	{ { "hwconf", "-o", "-", "--dry-run" },
	  2,
	  "",
	  "tvcards: --dry-run needs -o FILE\nTry 'tvcards hwconf --help'.\n" },
	{ { "build", "-n", "x", "-o", "-" },
	  2,
	  "",
	  "tvcards: -n needs -o FILE\nTry 'tvcards build --help'.\n" },
	{ { "update", "--numeric" },
	  2,
	  "",
	  "tvcards: unknown option '--numeric'\nTry 'tvcards update "
	  "--help'.\n" },
	{ { "dump", "--force", "x" },
	  2,
	  "",
	  "tvcards: unknown option '--force'\nTry 'tvcards dump --help'.\n" },
	{ { "check", "-o", "x", "y" },
	  2,
	  "",
	  "tvcards: unknown option '-o'\nTry 'tvcards check --help'.\n" },
	{ { "import", "-f", "--listing" },
	  2,
	  "",
	  "tvcards: unknown option '-f'\nTry 'tvcards import --help'.\n" },
	{ { "adopt", "--force" },
	  2,
	  "",
	  "tvcards: unknown option '--force'\nTry 'tvcards adopt --help'.\n" },
};

TEST(CommandLine, HelpAndUsage)
{
	for (const Usage &u : usages) {
		ToolResult r = run_tool(u.args);
		// The row for a missing command has no first argument to use as a label. Rows of one
		// command share their label, so the texts in the failure tell them apart.
		std::string label = u.args.empty() ? "(none)" : u.args[0];
		EXPECT_EQ(r.status, u.status) << label;
		// Searching backwards from position 0 can match only at the start, which makes this a test
		// for a prefix: 0 if it is there, npos if not.
		EXPECT_EQ(r.out.rfind(u.out_starts, 0), 0u) << label << r.out;
		EXPECT_EQ(r.err, u.err) << label;
	}
}

// Runs tvcards with ARGS from a shell that first runs SETUP (if any) and
// gives it the redirection REDIRECT.
ToolResult run_tool_from_shell(const std::string &setup,
			       const std::string &redirect,
			       const std::vector<std::string> &args)
{
	// With the setup "ulimit -v 1048576", the arguments dump and - and the redirection </dev/zero,
	// the shell gets: ulimit -v 1048576; exec "$0" "$1" "$2" </dev/zero
	std::string cmd = setup.empty() ? "" : setup + "; ";
	// With exec the tool takes over the shell's own process, so the exit status is the tool's and
	// a limit set by the setup still holds for it.
	cmd += "exec \"$0\"";
	// Arguments are named by position and quoted, not pasted into the command text, so that
	// spaces, empty strings and shell characters reach the tool unchanged.
	for (size_t i = 0; i < args.size(); i++)
		cmd += " \"$" + std::to_string(i + 1) + "\"";
	// The first word after the command text becomes $0, here the tool itself, and the words
	// appended below become $1 and on. Setup and redirect are shell text and are not quoted.
	std::vector<std::string> argv = { "/bin/sh", "-c", cmd + " " + redirect,
					  TVCARDS_BIN };
	argv.insert(argv.end(), args.begin(), args.end());
	return run_program(argv);
}

const char *const commands[] = { "build",   "dump",   "check",
				 "explain", "hwconf", "import",
				 "update",  "adopt",  "status" };

// Every command takes --version as the tool does, and says the same.
TEST(CommandLine, Version)
{
	// The tool's own output is the reference for every command below, so only its beginning has to
	// be spelled out here.
	ToolResult top = run_tool({ "--version" });
	EXPECT_EQ(top.status, 0);
	EXPECT_EQ(top.out.rfind("tvcards " TVCARDS_TEST_VERSION, 0), 0u)
		<< top.out;
	for (const char *c : commands)
		for (const char *v : { "--version", "-V" }) {
			ToolResult r = run_tool({ c, v });
			EXPECT_EQ(r.status, 0) << c << " " << v;
			EXPECT_EQ(r.out, top.out) << c << " " << v;
			EXPECT_EQ(r.err, "") << c << " " << v;
		}
}

// help COMMAND says what COMMAND --help says, byte for byte, and that lists
// -V as every command takes it; help alone, the tool's --help. (A run of
// each: about 2 s under the sanitizers.)
TEST(CommandLine, HelpCommandIsTheCommandsHelp)
{
	ToolResult top = run_tool({ "--help" });
	ToolResult help = run_tool({ "help" });

	EXPECT_EQ(help.status, 0);
	EXPECT_EQ(help.out, top.out);
	for (const char *c : commands) {
		ToolResult own = run_tool({ c, "--help" });
		ToolResult r = run_tool({ "help", c });

		EXPECT_EQ(r.status, 0) << c;
		EXPECT_EQ(r.out, own.out) << c;
		EXPECT_EQ(r.err, "") << c;
		EXPECT_NE(own.out.find("\n  -V, --version  "),
			  std::string::npos)
			<< c;
	}
}

// status --help and the manual's status name every link of the chain, in
// its order: one left out is a link the user never hears of.
TEST(CommandLine, StatusHelpAndManualNameEveryLink)
{
	std::string help = run_tool({ "status", "--help" }).out;
	std::string page = read_file(TVCARDS_MAN_PAGE);
	size_t in_help = 0, in_page = page.find("\n.B status ");

	ASSERT_NE(in_page, std::string::npos);
	// The help's words, one space between them, as the lines wrap.
	for (char &ch : help)
		if (ch == '\n')
			ch = ' ';
	while (help.find("  ") != std::string::npos)
		help.erase(help.find("  "), 1);
	for (const tvcards::LinkType *l : tvcards::status_chain()) {
		const std::string title = l->title;

		in_help = help.find(title, in_help);
		EXPECT_NE(in_help, std::string::npos) << title;
		in_page = page.find("\n.TP\n.B " + title + "\n", in_page);
		EXPECT_NE(in_page, std::string::npos) << title;
	}
}

// Every help ends by pointing to the manual's one table of exit statuses,
// and lists none of its own, which would drift from it.
TEST(CommandLine, HelpPointsToTheExitStatusTable)
{
	const std::string pointer =
		"\nExit status: see EXIT STATUS in tvcards(1).\n";
	std::vector<std::vector<std::string>> helps = { { "--help" } };

	for (const char *c : commands)
		helps.push_back({ c, "--help" });
	for (const std::vector<std::string> &h : helps) {
		ToolResult r = run_tool(h);
		EXPECT_EQ(r.status, 0) << h[0];
		ASSERT_GE(r.out.size(), pointer.size()) << h[0];
		EXPECT_EQ(r.out.substr(r.out.size() - pointer.size()), pointer)
			<< h[0];
		EXPECT_EQ(r.out.find("Exit status"),
			  r.out.size() - pointer.size() + 1)
			<< h[0];
	}
}

// Help and version text that cannot be written is an error, the same for
// the tool and for each command.
TEST(CommandLine, FailedStandardOutput)
{
	// The tool's own two runs come first, then two for each command.
	std::vector<std::vector<std::string>> runs = { { "--help" },
						       { "--version" } };
	for (const char *c : commands) {
		runs.push_back({ c, "--help" });
		runs.push_back({ c, "--version" });
	}
	for (const std::vector<std::string> &args : runs) {
		// Opening /dev/full succeeds but each write to it fails for lack of space. Short buffered
		// text may meet that error only when it is flushed, so a tool that ignores the result of
		// the flush would wrongly exit 0. Only standard output is redirected, which leaves the
		// message to be read from standard error.
		ToolResult r = run_tool_from_shell("", ">/dev/full", args);
		std::string label = args[0] + " " + args.back();
		EXPECT_EQ(r.status, 1) << label;
		EXPECT_EQ(r.err, "tvcards: write error on standard output\n")
			<< label;
	}
}

// A FIFO or a device wherever explain and status read a file: said to be
// no regular file, never opened so that the run waits for a writer (each
// run is bounded, run_time_limit), nor handed to tvdetect's readers, which
// would.
TEST(CommandLine, NoFileIsWaitedOn)
{
	const struct {
		const char *at; // the FIFO, under the root
		std::vector<std::string> args; // after --root ROOT
		const char *shown; // a line of standard output, ROOT for it
		int status;
	} cases[] = {
		{ TVDETECT_HWCONF,
		  { "explain" },
		  "hardware list: ROOT" TVDETECT_HWCONF ": cannot be read "
		  "(not a regular file)",
		  TVCARDS_EXIT_NEGATIVE },
		{ TVDETECT_FAMILY0_PATH,
		  { "explain" },
		  "family 0, bttv: ROOT" TVDETECT_FAMILY0_PATH
		  ": refused (not a "
		  "regular file)",
		  TVCARDS_EXIT_NEGATIVE },
		{ TVDETECT_FAMILY0_PATH,
		  { "explain", "--json" },
		  "\"why\": \"not a regular file\"",
		  TVCARDS_EXIT_NEGATIVE },
		{ TVDETECT_START_SCRIPT,
		  { "explain" },
		  "replaces what is there, which is not a file",
		  0 },
		{ TVDETECT_HWCONF,
		  { "status" },
		  "  hardware list:   broken: ROOT" TVDETECT_HWCONF " cannot "
		  "be read: not a regular file\n"
		  "                   fix: rm ROOT" TVDETECT_HWCONF
		  " && tvcards "
		  "hwconf --sysfs ROOT/sys -o ROOT" TVDETECT_HWCONF "\n",
		  1 },
		// The card is bttv's all the same: its driver holds it.
		{ TVDETECT_FAMILY0_PATH,
		  { "status" },
		  "  card table:      broken: no card table names it "
		  "(ROOT" TVDETECT_FAMILY0_PATH ": not a regular file)",
		  1 },
		{ TVDETECT_START_SCRIPT,
		  { "status" },
		  "  start script:    broken: ROOT" TVDETECT_START_SCRIPT
		  " cannot be "
		  "read: not a regular file;",
		  1 },
		// libpci's name list too.
		{ "/pci.ids",
		  { "status", "--pci-ids", "ROOT/pci.ids" },
		  "  hardware list:   ok: ROOT" TVDETECT_HWCONF " entry 6",
		  1 },
	};
	for (const auto &c : cases) {
		TempDir tmp;
		const std::string &r = tmp.path();
		const std::string label = c.args[0] + " " + c.at;
		lay_out_sysfs({ { 0, 0, 9, 0, 0x109e, 0x036e, 0x0070, 0x13eb,
				  0x040000, "bttv" } },
			      r + "/sys");
		write_file(r + TVDETECT_HWCONF,
			   desktop_hwconf_with(dev::bt878_wintv));
		write_file(r + TVDETECT_FAMILY0_PATH,
			   card_table({ dev::bt878_wintv }));
		write_file(r + TVDETECT_START_SCRIPT,
			   TVDETECT_FAMILY0_COMMAND "\n");
		unlink((r + c.at).c_str());
		ASSERT_EQ(mkfifo((r + c.at).c_str(), 0600), 0) << c.at;
		std::vector<std::string> args = { c.args[0], "--root", r };
		for (size_t i = 1; i < c.args.size(); i++)
			args.push_back(replace_all(c.args[i], "ROOT", r));
		ToolResult res = run_tool(args);
		EXPECT_EQ(res.status, c.status) << label << ": " << res.err;
		EXPECT_NE(replace_all(res.out, r, "ROOT").find(c.shown),
			  std::string::npos)
			<< label << ": " << res.out;
		struct stat st;
		EXPECT_EQ(stat((r + c.at).c_str(), &st), 0);
		EXPECT_TRUE(S_ISFIFO(st.st_mode)) << label;
	}
}

// An input that cannot be read, in every command that reads one: the path
// and the reason, status 1, never an abort.
TEST(CommandLine, UnreadableInputIsAMessage)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string alias = TVCARDS_IMPORT_FIXTURES "/modules.alias";
	std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	std::string hwconf = dir + "/root" TVDETECT_HWCONF;
	write_file(hwconf + "/x", "");
	std::string local = dir + "/root" TVDETECT_LISTING_DIR
				  "/" TVDETECT_FAMILY1_TABLE ".list";
	write_file(local + "/x", "");
	write_file(dir + "/root/lib/modules/6.1.0-1-686/modules.alias",
		   read_file(alias));
	write_file(dir + "/root/lib/modules/6.1.0-1-686/modules.order", "");
	// Refused at once, not waited on for a writer.
	std::string fifo = dir + "/fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// A root of its own for each file of one that is a FIFO.
	auto fifo_root = [&](const std::string &name, const std::string &at) {
		std::string r = dir + "/" + name;
		write_file(r + "/lib/modules/6.1.0-1-686/modules.order", "");
		write_file(r + TVDETECT_TABLE_DIR "/.keep", "");
		if (at.find("modules.alias") == std::string::npos)
			write_file(r + "/lib/modules/6.1.0-1-686/modules.alias",
				   read_file(alias));
		EXPECT_EQ(mkdir((r + TVDETECT_LISTING_DIR).c_str(), 0755), 0);
		EXPECT_EQ(mkfifo((r + at).c_str(), 0600), 0) << at;
		return r;
	};
	const std::string listing =
		TVDETECT_LISTING_DIR "/" TVDETECT_FAMILY0_TABLE ".list";
	const std::string table = TVDETECT_FAMILY1_PATH;
	const std::string aliases = "/lib/modules/6.1.0-1-686/modules.alias";
	const std::string moved = TVDETECT_FAMILY2_PATH ".dpkg-bak";
	const std::string fl = fifo_root("listing", listing);
	const std::string ft = fifo_root("table", table);
	const std::string fa = fifo_root("aliases", aliases);
	const std::string fm = fifo_root("moved", moved);
	const std::string not_reg = ": not a regular file\n";
	const std::string is_dir = ": Is a directory\n";
	const struct {
		std::vector<std::string> args;
		std::string err;
	} cases[] = {
		{ { "build", dir, "-o", dir + "/t" }, dir + is_dir },
		{ { "build", "/dev/zero", "-o", dir + "/t" },
		  "/dev/zero: not a regular file\n" },
		{ { "dump", dir }, dir + is_dir },
		{ { "check", fifo, dir },
		  fifo + ": not a regular file\ntvcards: " + dir + is_dir },
		{ { "explain", "--root", dir + "/root", "--numeric" },
		  hwconf + is_dir },
		{ { "hwconf", "--sysfs", dir },
		  TVCARDS_TEST_LIBPCI
			  ? dir + "/bus/pci/devices: No such file or "
				  "directory\n"
			  : "built without libpci, cannot read the "
			    "PCI bus\n" },
		{ { "import", "-m", dir, "-p", ids, "-o", dir }, dir + is_dir },
		{ { "import", "-m", alias, "-p", dir, "-o", dir },
		  dir + is_dir },
		{ { "import", "-m", "/dev/zero", "-p", ids, "--listing" },
		  "/dev/zero: not a regular file\n" },
		{ { "update", "--root", dir + "/root", "-p", ids },
		  local + is_dir },
		{ { "dump", fifo }, fifo + not_reg },
		{ { "dump", "/dev/null" }, "/dev/null" + not_reg },
		{ { "build", fifo, "-o", dir + "/t" }, fifo + not_reg },
		{ { "import", "-m", fifo, "-p", ids, "--listing" },
		  fifo + not_reg },
		{ { "import", "-m", alias, "-p", fifo, "--listing" },
		  fifo + not_reg },
		{ { "import", "-m", alias, "-p", "/dev/null", "--listing" },
		  "/dev/null" + not_reg },
		{ { "update", "--root", fl, "-p", ids },
		  fl + listing + not_reg },
		{ { "update", "--root", fl, "-p", ids, "-n" },
		  fl + listing + not_reg },
		{ { "update", "--root", ft, "-p", ids }, ft + table + not_reg },
		{ { "update", "--root", fa, "-p", ids, "-n" },
		  fa + aliases + not_reg },
		{ { "update", "--root", fl, "-p", fifo }, fifo + not_reg },
		{ { "adopt", "--root", fm, "-p", ids }, fm + moved + not_reg },
		{ { "adopt", "--root", fm, "-p", ids, "-n" },
		  fm + moved + not_reg },
		{ { "adopt", "--root", fl, "-p", ids, "-n" },
		  fl + listing + not_reg },
	};
	for (const auto &c : cases) {
		ToolResult r = run_tool(c.args);
		EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
		EXPECT_NE(r.err.find("tvcards: " + c.err), std::string::npos)
			<< c.args[0] << " " << c.args[1] << ": " << r.err;
	}
	EXPECT_FALSE(file_exists(dir + "/t"));
}

// A --root that is no directory is named as such, before anything is read
// under it or made: not as the first file missing under it.
TEST(CommandLine, RootIsADirectory)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	write_file(dir + "/file", "");
	const struct {
		std::string root;
		std::string err;
	} cases[] = {
		{ dir + "/missing", dir + "/missing: no such directory\n" },
		{ dir + "/file", dir + "/file: not a directory\n" },
		{ dir + "/file/sub", dir + "/file/sub: no such directory\n" },
		{ dir + "/missing//", dir + "/missing//: no such directory\n" },
	};
	// The status the manual gives each command for it: status could not
	// tell, the others fail.
	const struct {
		const char *name;
		int status;
	} commands_with_root[] = {
		{ "update", 1 },
		{ "explain", 1 },
		{ "adopt", 1 },
		{ "status", TVCARDS_EXIT_NOT_KNOWN },
	};
	for (const auto &c : cases)
		for (const auto &cmd : commands_with_root) {
			const char *command = cmd.name;
			ToolResult r = run_tool({ command, "--root", c.root });
			EXPECT_EQ(r.status, cmd.status)
				<< command << " " << c.root;
			EXPECT_EQ(r.out, "") << command << " " << c.root;
			EXPECT_EQ(r.err, "tvcards: " + c.err)
				<< command << " " << c.root;
		}
	EXPECT_FALSE(file_exists(dir + "/missing"));
}

// Each command that reads a file or standard input reads no more than a
// table or list can reach: on /dev/zero, as a path or as standard input,
// it holds well under 128 MiB. (Where the address space may be limited,
// it is, so that a reader that does not stop fails instead of filling the
// machine.)
TEST(CommandLine, EndlessInputIsRefusedInBoundedMemory)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	std::string alias = TVCARDS_IMPORT_FIXTURES "/modules.alias";
	const std::vector<std::string> runs[] = {
		{ "build", "-", "-o", dir + "/t" },
		{ "dump", "-" },
		{ "check", "-" },
		{ "import", "-m", "-", "-p", ids, "--listing" },
		{ "import", "-m", alias, "-p", "-", "--listing" },
	};
#if defined(__SANITIZE_ADDRESS__)
	// The sanitizer keeps freed blocks resident in its quarantine, so
	// every step of a string's growth would count; with a small
	// quarantine the figure is the reader's own again.
	const std::string limit = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_"
				  "OPTIONS:}quarantine_size_mb=1\"; "
				  "export ASAN_OPTIONS";
#else
	const std::string limit = "ulimit -v 1048576";
#endif
	for (const std::vector<std::string> &args : runs) {
		ToolResult r = run_tool_from_shell(limit, "</dev/zero", args);
		std::string label = args[0] + " " + args[1] + " " + args.back();
		EXPECT_EQ(r.status, 1) << label;
		EXPECT_NE(r.err.find(": larger than 16 MiB\n"),
			  std::string::npos)
			<< label << ": " << r.err;
		EXPECT_LT(r.max_rss_kib, 96 * 1024) << label;
	}
	EXPECT_FALSE(file_exists(dir + "/t"));
}

// No command writes over a file it reads, whatever path or link names it:
// refused before anything is written, the file as it was.
TEST(CommandLine, OutputIsNeverAnInput)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	const std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	const std::string alias = TVCARDS_IMPORT_FIXTURES "/modules.alias";
	const std::string listing = "109e:036e 0070:13eb \"WinTV\"\n";
	write_file(d + "/ok.list", listing);
	ASSERT_EQ(symlink("ok.list", (d + "/link").c_str()), 0);
	write_file(d + "/ids", read_file(ids));
	write_file(d + "/alias", read_file(alias));
	write_file(d + "/out/.keep", "");
	ASSERT_EQ(symlink("../alias",
			  (d + "/out/" TVDETECT_FAMILY0_TABLE).c_str()),
		  0);
	// A system whose hardware list, table and start script status reads.
	const std::string r = d + "/root";
	lay_out_sysfs({ { 0, 0, 9, 0, 0x109e, 0x036e, 0x0070, 0x13eb, 0x040000,
			  "bttv" } },
		      r + "/sys");
	write_file(r + TVDETECT_HWCONF, desktop_hwconf_with(dev::bt878_wintv));
	write_file(r + TVDETECT_FAMILY0_PATH, card_table({ dev::bt878_wintv }));
	write_file(r + TVDETECT_START_SCRIPT, TVDETECT_FAMILY0_COMMAND "\n");
	write_file(r + "/lib/modules/6.1.0-1-686/modules.alias",
		   read_file(alias));
	write_file(r + "/lib/modules/6.1.0-1-686/modules.order", "");
	// pci.ids where update would write a table and adopt a listing.
	const std::string table1 = r + TVDETECT_FAMILY1_PATH;
	const std::string listing2 =
		r + TVDETECT_LISTING_DIR "/" TVDETECT_FAMILY2_TABLE ".list";
	write_file(table1, read_file(ids));
	write_file(listing2, read_file(ids));
	const std::string system_ids = tvcards::default_pci_ids();
	if (!system_ids.empty()) {
		ASSERT_EQ(symlink(system_ids.c_str(),
				  (d + "/system-ids").c_str()),
			  0);
	}
	const struct {
		std::vector<std::string> args;
		std::string file; // the one output and input
		std::string as; // the input's name in the message
	} cases[] = {
		{ { "build", d + "/ok.list", "-o", d + "/ok.list" },
		  d + "/ok.list",
		  d + "/ok.list" },
		{ { "build", d + "/link", "-o", d + "/ok.list" },
		  d + "/ok.list",
		  d + "/link" },
		{ { "build", d + "/ok.list", "-o", d + "/out/../link", "-f" },
		  d + "/ok.list",
		  d + "/ok.list" },
		{ { "import", "-m", d + "/alias", "-p", d + "/ids", "-o",
		    d + "/out" },
		  d + "/alias",
		  d + "/alias" },
		{ { "status", "--root", r, "-o", r + TVDETECT_HWCONF },
		  r + TVDETECT_HWCONF,
		  r + TVDETECT_HWCONF },
		{ { "status", "--root", r, "-o", r + TVDETECT_FAMILY0_PATH,
		    "--json" },
		  r + TVDETECT_FAMILY0_PATH,
		  r + TVDETECT_FAMILY0_PATH },
		{ { "status", "--root", r, "-p", d + "/ids", "-o", d + "/ids" },
		  d + "/ids",
		  d + "/ids" },
		{ { "update", "--root", r, "-p", table1, "--force" },
		  table1,
		  table1 },
		{ { "adopt", "--root", r, "-p", listing2 },
		  listing2,
		  listing2 },
		// libpci's own name list, the system's: -n, so that nothing
		// could be written over it even were the refusal to fail.
		{ { "hwconf", "--sysfs", r + "/sys", "-o", d + "/system-ids",
		    "--force", "-n" },
		  system_ids,
		  system_ids },
	};
	for (const auto &c : cases) {
		if (c.args[0] == "hwconf" && !file_exists(system_ids))
			continue;
		const std::string before = read_file(c.file);
		ToolResult res = run_tool(c.args);
		const std::string label = c.args[0] + " " + c.args.back();
		EXPECT_EQ(res.status, 2) << label << ": " << res.err;
		EXPECT_NE(res.err.find(": is also read, as " + c.as +
				       "; nothing written\n"),
			  std::string::npos)
			<< label << ": " << res.err;
		EXPECT_EQ(read_file(c.file), before) << label;
	}
}

// -n is --dry-run in every command that writes: it says what it would
// write and writes nothing.
TEST(CommandLine, DryRunWritesNothing)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	const std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	const std::string alias = TVCARDS_IMPORT_FIXTURES "/modules.alias";
	write_file(d + "/ok.list", "109e:036e 0070:13eb \"WinTV\"\n");
	write_file(d + "/old", card_table({ dev::bt878_wintv }));
	write_file(d + "/out/.keep", "");
	lay_out_sysfs({ { 0, 0, 9, 0, 0x109e, 0x036e, 0x0070, 0x13eb, 0x040000,
			  "bttv" } },
		      d + "/root/sys");
	write_file(d + "/root" TVDETECT_HWCONF,
		   desktop_hwconf_with(dev::bt878_wintv));
	const struct {
		std::vector<std::string> args;
		std::string out;
	} cases[] = {
		{ { "build", d + "/ok.list", "-o", d + "/new", "-n" },
		  d + "/new: would be created\n" },
		{ { "build", d + "/ok.list", "--dry-run", "-o", d + "/old" },
		  d + "/old: would be replaced\n" },
		{ { "import", "-n", "-m", alias, "-p", ids, "-o", d + "/out" },
		  d + "/out/" TVDETECT_FAMILY0_TABLE ": would be created\n" +
			  d +
			  "/out/" TVDETECT_FAMILY1_TABLE
			  ": would be created\n" +
			  d +
			  "/out/" TVDETECT_FAMILY2_TABLE
			  ": would be created\n" },
		{ { "status", "--root", d + "/root", "-o", d + "/new", "-n" },
		  d + "/new: would be created\n" },
		{ { "hwconf", "--sysfs", d + "/root/sys", "-o", d + "/new",
		    "-n" },
		  d + "/new: would be created\n" },
	};
	for (const auto &c : cases) {
		if (c.args[0] == "hwconf" && !TVCARDS_TEST_LIBPCI)
			continue;
		const std::string before = read_file(d + "/old");
		ToolResult r = run_tool(c.args);
		EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
		EXPECT_EQ(r.out, c.out) << c.args[0];
		EXPECT_FALSE(file_exists(d + "/new")) << c.args[0];
		EXPECT_FALSE(file_exists(d + "/out/" TVDETECT_FAMILY0_TABLE));
		EXPECT_EQ(read_file(d + "/old"), before) << c.args[0];
	}
}

// build writes a table over a table or an empty file, never over a
// listing or any other text a mistyped -o names, unless told to.
TEST(CommandLine, BuildKeepsWhatIsNoTable)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	const std::string listing = "109e:036e 0070:13eb \"WinTV\"\n";
	const std::string text = "root:x:0:0:root:/root:/bin/bash\n"
				 "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/"
				 "nologin\nbin:x:2:2:bin:/bin:/usr/sbin/"
				 "nologin\n";
	write_file(d + "/ok.list", listing);
	const struct {
		std::string there; // what the output holds before
		bool force;
		int status;
	} cases[] = {
		{ listing, false, 3 },
		{ text + text + text + text, false, 3 },
		{ listing, true, 0 },
		{ card_table({ dev::bt878_wintv }), false, 0 },
		{ "", false, 0 },
	};
	for (const auto &c : cases) {
		write_file(d + "/t", c.there);
		std::vector<std::string> args = { "build", d + "/ok.list", "-o",
						  d + "/t" };
		if (c.force)
			args.emplace_back("--force");
		ToolResult r = run_tool(args);
		const std::string label = c.there.substr(0, 8);
		EXPECT_EQ(r.status, c.status) << label << ": " << r.err;
		if (c.status == 0) {
			EXPECT_EQ(read_file(d + "/t").size(), 68u + 332u)
				<< label;
			continue;
		}
		EXPECT_EQ(read_file(d + "/t"), c.there) << label;
		EXPECT_EQ(
			r.err.find("tvcards: " + d + "/t: not a card table ("),
			0u)
			<< label << ": " << r.err;
		EXPECT_NE(
			r.err.find("), left as it is (--force replaces it)\n"),
			std::string::npos)
			<< r.err;
	}
}

// dump refuses what is no card table, as check finds it first, with
// check's status; a table is dumped whatever check finds in it.
TEST(CommandLine, DumpRefusesWhatIsNoTable)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	std::string passwd;
	for (int i = 0; i < 20; i++)
		passwd += "user" + std::to_string(i) +
			  ":x:1000:1000:A User,,,:/home/user:/bin/bash\n";
	std::string listing;
	for (int i = 0; i < 10; i++)
		listing += "109e:036e 0070:13eb \"Hauppauge WinTV\" "
			   "drivername=bttv\n";
	const std::string table = card_table({ dev::bt878_wintv });
	const struct {
		std::string name;
		std::string bytes;
		bool refused;
	} cases[] = {
		{ "passwd", passwd, true },
		{ "cards.list", listing, true },
		{ "negative", card_table({ dev::bt878_wintv }, -1), true },
		{ "beyond", card_table({ dev::bt878_wintv }, 2), true },
		{ "stub", std::string(10, '\0'), true },
		{ "table", table, false },
		// Duplicates, or records past the count: still a table.
		{ "twice", card_table({ dev::bt878_wintv, dev::bt878_wintv }),
		  false },
		{ "short_count",
		  card_table({ dev::bt878_wintv, dev::bt878_wintv }, 1),
		  false },
	};
	for (const auto &c : cases) {
		const std::string f = d + "/" + c.name;
		write_file(f, c.bytes);
		ToolResult dump = run_tool({ "dump", f });
		ToolResult check = run_tool({ "check", f });
		if (!c.refused) {
			EXPECT_EQ(dump.status, 0) << c.name << ": " << dump.err;
			EXPECT_EQ(dump.out.rfind("# " + f + ": ", 0), 0u)
				<< c.name << ": " << dump.out;
			continue;
		}
		EXPECT_EQ(dump.out, "") << c.name;
		EXPECT_EQ(dump.status, check.status) << c.name;
		// An answer, check's own: not an unreadable file's status.
		EXPECT_EQ(dump.status, TVCARDS_EXIT_NEGATIVE) << c.name;
		EXPECT_EQ(dump.err,
			  "tvcards: " +
				  check.out.substr(0, check.out.find('\n') + 1))
			<< c.name;
	}
}

// An administrator's first step is status wherever one looks first: the
// tool's help, the manual's examples and the README's part for users.
TEST(CommandLine, FirstStepIsStatus)
{
	const std::string help = run_tool({ "--help" }).out;
	EXPECT_NE(help.substr(0, help.find('\n')).find("tvcards status"),
		  std::string::npos)
		<< help;

	const std::string page = read_file(TVCARDS_DOC_DIR "/../man/tvcards.1");
	const size_t examples = page.find("\n.SH EXAMPLES\n");
	ASSERT_NE(examples, std::string::npos);
	const size_t command = page.find("\n$ tvcards ", examples);
	ASSERT_NE(command, std::string::npos);
	EXPECT_EQ(page.substr(command, 17), "\n$ tvcards status");

	const std::string readme = read_file(TVCARDS_DOC_DIR "/../README.md");
	const size_t users = readme.find("\n## After installing\n");
	ASSERT_NE(users, std::string::npos);
	EXPECT_LT(users, readme.find("\n## Quick start\n"));
	const size_t block = readme.find("```sh\n", users);
	ASSERT_NE(block, std::string::npos);
	EXPECT_EQ(readme.substr(block, 21), "```sh\ntvcards status\n");
}

// dump --json: the header and every record as the documentation's schema
// says, the fields as the listing gives them, and a record beyond the
// header's count marked unread; a file that is no table is refused as the
// text dump refuses it.
TEST(CommandLine, DumpJsonHoldsEveryRecord)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	const std::string f = d + "/table";
	write_file(f, card_table({ dev::bt878_wintv,
				   { 0x1131, 0x7133, 0, 0, "Caf\xe9 board" } },
				 1) +
			      "xyz");

	ToolResult r = run_tool({ "dump", "--json", f });
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(schema_errors_of("dump.schema.json", r.out), "") << r.out;
	nlohmann::json j = nlohmann::json::parse(r.out);
	EXPECT_EQ(j["path"], f);
	EXPECT_EQ(j["header_count"], 1);
	EXPECT_EQ(j["trailing_bytes"], 3);
	ASSERT_EQ(j["records"].size(), 2u);
	const nlohmann::json &first = j["records"][0];
	EXPECT_EQ(first["record"], 1);
	EXPECT_EQ(first["read"], true);
	EXPECT_EQ(first["vendor"], 0x109e);
	EXPECT_EQ(first["subdevice"], 0x13eb);
	EXPECT_EQ(first["ids"], "109e:036e 0070:13eb");
	EXPECT_EQ(first["cardname"], "Hauppauge WinTV");
	const nlohmann::json &second = j["records"][1];
	EXPECT_EQ(second["read"], false);
	EXPECT_EQ(second["ids"], "1131:7133 *");
	// A byte that is not UTF-8 as the text shows it, nothing lost.
	EXPECT_EQ(second["cardname"], "Caf\\xe9 board");

	write_file(d + "/cards.list", "109e:036e 0070:13eb \"WinTV\"\n");
	ToolResult text = run_tool({ "dump", d + "/cards.list" });
	r = run_tool({ "dump", "-j", d + "/cards.list" });
	EXPECT_EQ(r.status, TVCARDS_EXIT_NEGATIVE);
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, text.err);
}

// "-" is standard output for every -o and standard input where a file is
// read once; /dev/stdin from a pipe reads as "-" does.
TEST(CommandLine, DashAndStandardStreams)
{
	TempDir tmp;
	const std::string &d = tmp.path();
	const std::string listing = "109e:036e 0070:13eb \"WinTV\"\n";
	write_file(d + "/ok.list", listing);
	ASSERT_EQ(run_tool({ "build", d + "/ok.list", "-o", d + "/t" }).status,
		  0);
	const std::string table = read_file(d + "/t");
	lay_out_sysfs({ { 0, 0, 9, 0, 0x109e, 0x036e, 0x0070, 0x13eb, 0x040000,
			  "bttv" } },
		      d + "/root/sys");
	write_file(d + "/root" TVDETECT_HWCONF,
		   desktop_hwconf_with(dev::bt878_wintv));
	const std::vector<std::string> to_stdout[] = {
		{ "status", "--root", d + "/root", "-o", "-" },
		{ "status", "--root", d + "/root", "--json", "--output=-" },
		{ "hwconf", "--sysfs", d + "/root/sys", "-o", "-" },
	};
	for (const std::vector<std::string> &args : to_stdout) {
		if (args[0] == "hwconf" && !TVCARDS_TEST_LIBPCI)
			continue;
		ToolResult r = run_tool_in(d, args);
		EXPECT_NE(r.out, "") << args[0] << ": " << r.err;
		EXPECT_FALSE(file_exists(d + "/-")) << args[0];
	}
	// From a pipe, through /dev/stdin and through "-".
	const std::string alias = TVCARDS_IMPORT_FIXTURES "/modules.alias";
	const std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	const struct {
		std::vector<std::string> args;
		std::string input;
		std::string out_starts;
	} piped[] = {
		{ { "dump", "/dev/stdin" }, table, "# /dev/stdin: 1 record" },
		{ { "dump", "-" }, table, "# -: 1 record" },
		{ { "check", "/dev/stdin" },
		  table,
		  "/dev/stdin: ok, 1 record" },
		{ { "build", "/dev/stdin", "-o", d + "/p" }, listing, "" },
		{ { "import", "-m", alias, "-p", "/dev/stdin", "--listing" },
		  read_file(ids),
		  "# " TVDETECT_FAMILY0_TABLE ": " },
	};
	for (const auto &c : piped) {
		std::string cmd = "cat \"$1\" | \"$0\"";
		for (size_t i = 0; i < c.args.size(); i++)
			cmd += " \"$" + std::to_string(i + 2) + "\"";
		write_file(d + "/in", c.input);
		std::vector<std::string> argv = { "/bin/sh", "-c", cmd,
						  TVCARDS_BIN, d + "/in" };
		argv.insert(argv.end(), c.args.begin(), c.args.end());
		ToolResult r = run_program(argv);
		EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
		EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u)
			<< c.args[0] << ": " << r.out;
	}
	EXPECT_EQ(read_file(d + "/p"), table);
}

// Whether a pseudo-terminal can be had here: build roots often have a
// /dev without devpts. Empty when it can, else why not.
std::string no_terminal()
{
	int fd = posix_openpt(O_RDWR | O_NOCTTY);
	if (fd < 0)
		return std::string("no pseudo-terminal: ") + strerror(errno);
	std::string why;
	const char *name = nullptr;
	if (grantpt(fd) != 0 || unlockpt(fd) != 0 ||
	    (name = ptsname(fd)) == nullptr)
		why = std::string("no pseudo-terminal: ") + strerror(errno);
	else {
		int pts = open(name, O_RDWR | O_NOCTTY);
		if (pts < 0)
			why = std::string(name) + ": " + strerror(errno);
		else
			close(pts);
	}
	close(fd);
	return why;
}

// A binary table is not written to a terminal.
TEST(CommandLine, TableNotWrittenToATerminal)
{
	std::string why = no_terminal();
	if (!why.empty())
		GTEST_SKIP() << why;
	TempDir tmp;
	const std::string &d = tmp.path();
	write_file(d + "/ok.list", "109e:036e 0070:13eb \"WinTV\"\n");
	ToolResult tty =
		run_program({ "script", "-qec",
			      std::string("'") + TVCARDS_BIN + "' build '" + d +
				      "/ok.list' -o -",
			      "/dev/null" });
	EXPECT_EQ(tty.status, 2) << tty.out << tty.err;
	EXPECT_NE(tty.out.find("tvcards: a card table is binary: not written "
			       "to a terminal (-o FILE)"),
		  std::string::npos)
		<< tty.out;
}

} // namespace

} // namespace cli_test
