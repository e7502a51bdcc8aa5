// The command line: help, version, usage errors and their exit status.
#include <gtest/gtest.h>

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
	  "tvcards: import needs either -o DIR or --listing\nTry 'tvcards "
	  "import --help'.\n" },
	{ { "import", "-o", "x", "--listing" },
	  2,
	  "",
	  "tvcards: import needs either -o DIR or --listing\nTry 'tvcards "
	  "import --help'.\n" },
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
	{ { "hwconf", "-o", "" },
	  2,
	  "",
	  "tvcards: -o needs a file\nTry 'tvcards hwconf --help'.\n" },
	{ { "hwconf", "--sysfs", "" },
	  2,
	  "",
	  "tvcards: --sysfs needs a directory\nTry 'tvcards hwconf "
	  "--help'.\n" },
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

TEST(CommandLine, Version)
{
	ToolResult r = run_tool({ "--version" });
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out.rfind("tvcards " TVCARDS_TEST_VERSION, 0), 0u) << r.out;
}

} // namespace
