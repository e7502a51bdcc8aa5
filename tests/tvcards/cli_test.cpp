// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: help, version, usage errors and their exit status.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "sysfs_tree.h"
#include "tool.h"

namespace
{

struct Usage {
	std::vector<std::string> args;
	int status;
	std::string out_starts; // standard output begins with this
	std::string err; // standard error is exactly this
};

const Usage usages[] = {
	{ { "--help" }, 0, "Usage: tvcards COMMAND", "" },
	{ { "-h" }, 0, "Usage: tvcards COMMAND", "" },
	{ { "build", "--help" },
	  0,
	  "Usage: tvcards build LISTING -o TABLE",
	  "" },
	{ { "dump", "-h" }, 0, "Usage: tvcards dump TABLE", "" },
	{ { "check", "--help" }, 0, "Usage: tvcards check TABLE...", "" },
	{ { "explain", "--help" },
	  0,
	  "Usage: tvcards explain [--root DIR]",
	  "" },
	{ { "hwconf", "--help" },
	  0,
	  "Usage: tvcards hwconf [--sysfs DIR] [-o FILE] [--force] [-n]",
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
	{ { "import", "-o", "a", "--output=b" },
	  2,
	  "",
	  "tvcards: -o given twice\nTry 'tvcards import --help'.\n" },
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
	  "tvcards: --suffix '../x' names another directory\nTry 'tvcards "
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
	  "tvcards: --wait takes seconds, 0 to 86400, not '-1'\nTry "
	  "'tvcards update --help'.\n" },
	{ { "update", "-w", "86401" },
	  2,
	  "",
	  "tvcards: --wait takes seconds, 0 to 86400, not '86401'\nTry "
	  "'tvcards update --help'.\n" },
	{ { "update", "-w", "1", "--wait=2" },
	  2,
	  "",
	  "tvcards: -w given twice\nTry 'tvcards update --help'.\n" },
	{ { "build", "x", "-o" },
	  2,
	  "",
	  "tvcards: -o needs a value\nTry 'tvcards build --help'.\n" },
	{ { "--bogus" },
	  2,
	  "",
	  "tvcards: unknown option '--bogus'\nTry 'tvcards --help'.\n" },
};

TEST(CommandLine, HelpAndUsage)
{
	for (const Usage &u : usages) {
		ToolResult r = run_tool(u.args);
		std::string label = u.args.empty() ? "(none)" : u.args[0];
		EXPECT_EQ(r.status, u.status) << label;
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
	std::string cmd = setup.empty() ? "" : setup + "; ";
	cmd += "exec \"$0\"";
	for (size_t i = 0; i < args.size(); i++)
		cmd += " \"$" + std::to_string(i + 1) + "\"";
	std::vector<std::string> argv = { "/bin/sh", "-c", cmd + " " + redirect,
					  TVCARDS_BIN };
	argv.insert(argv.end(), args.begin(), args.end());
	return run_program(argv);
}

const char *const commands[] = { "build",  "dump",   "check",  "explain",
				 "hwconf", "import", "update", "adopt" };

// Every command takes --version as the tool does, and says the same.
TEST(CommandLine, Version)
{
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
	std::vector<std::vector<std::string>> runs = { { "--help" },
						       { "--version" } };
	for (const char *c : commands) {
		runs.push_back({ c, "--help" });
		runs.push_back({ c, "--version" });
	}
	for (const std::vector<std::string> &args : runs) {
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
		  1 },
		{ TVDETECT_FAMILY0_PATH,
		  { "explain" },
		  "family 0, bttv: ROOT" TVDETECT_FAMILY0_PATH
		  ": refused (not a "
		  "regular file)",
		  1 },
		{ TVDETECT_FAMILY0_PATH,
		  { "explain", "--json" },
		  "\"why\": \"not a regular file\"",
		  1 },
		{ TVDETECT_START_SCRIPT,
		  { "explain" },
		  "replaces what is there, which is not a file",
		  0 },
		{ TVDETECT_HWCONF,
		  { "status" },
		  "  hardware list:   broken: ROOT" TVDETECT_HWCONF " cannot "
		  "be read: not a regular file\n"
		  "                   fix: rm " TVDETECT_HWCONF " && tvcards "
		  "hwconf -o " TVDETECT_HWCONF "\n",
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
		{ { "explain", "--root", dir + "/root", "-n" },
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
	for (const auto &c : cases)
		for (const char *command : { "update", "explain" }) {
			ToolResult r = run_tool({ command, "--root", c.root });
			EXPECT_EQ(r.status, 1) << command << " " << c.root;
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

} // namespace
