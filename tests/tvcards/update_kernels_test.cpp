// SPDX-License-Identifier: GPL-2.0-or-later
// Which kernels tvcards update takes: a directory under ROOT/lib/modules
// counts while it holds the alias list and a file its package owns, and
// never when it is left out with --exclude-kernel (as the removal hook
// does), whatever of it is there. The kernels read are those the tables'
// headers name; the cards of each kernel's own driver show which lists
// were read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "facts.h"
#include "fake_etc.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace update_kernels_test
{

namespace
{

const char older[] = "6.1.0-1-686";
const char newer[] = "6.1.0-2-686";

struct KernelCase {
	const char *what;
	// What the newer kernel's directory holds: a name ending in '/' is a
	// directory, any other an empty file, but modules.alias.
	std::vector<std::string> newer_files;
	std::vector<std::string> args; // after --root and --pci-ids
	const char *kernels; // as the header names them
	const char *holding; // the tables that hold a card
	// What it says on standard error, the root's path as ROOT.
	const char *said = "";
};

const char no_such[] = "tvcards: -x \"6.1.0-3-686\": no such kernel in "
		       "ROOT/lib/modules, nothing left out\n";

// Debian's linux-image packages own modules.order, modules.builtin,
// modules.builtin.modinfo and kernel/; depmod writes the rest, and only
// the package's purge removes it, after the removal hooks have run.
const std::vector<std::string> package = {
	"modules.alias",	   "modules.order", "modules.builtin",
	"modules.builtin.modinfo", "kernel/",	    "kernel/drivers/"
};
const std::vector<std::string> depmod = {
	"modules.alias",   "modules.alias.bin",	       "modules.dep",
	"modules.dep.bin", "modules.symbols",	       "modules.symbols.bin",
	"modules.devname", "modules.softdep",	       "modules.builtin.bin",
	"modules.weakdep", "modules.builtin.alias.bin"
};

const KernelCase kernel_cases[] = {
	{ "installed",
	  package,
	  {},
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE },
	{ "modules.order only",
	  { "modules.alias", "modules.order" },
	  {},
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE },
	{ "modules.builtin only",
	  { "modules.alias", "modules.builtin" },
	  {},
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE },
	{ "kernel/ only",
	  { "modules.alias", "kernel/" },
	  {},
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE },
	{ "depmod's files left",
	  depmod,
	  {},
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "kernel a file",
	  { "modules.alias", "kernel" },
	  {},
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "modules.order a directory",
	  { "modules.alias", "modules.order/" },
	  {},
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "no alias list",
	  { "modules.order", "modules.builtin", "kernel/" },
	  {},
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "left out",
	  package,
	  { "-x", newer },
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "left out, long option",
	  package,
	  { "--exclude-kernel=6.1.0-2-686" },
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	// A version of which nothing is there is named: a mistake, or a
	// removal hook run twice.
	{ "another left out",
	  package,
	  { "-x", "6.1.0-3-686" },
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE,
	  no_such },
	{ "another left out, trailing slash",
	  package,
	  { "-x", "6.1.0-3-686/" },
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE,
	  no_such },
	// A directory's name as a shell completes it.
	{ "left out, trailing slash",
	  package,
	  { "-x", "6.1.0-2-686//" },
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "a path, not a version",
	  package,
	  { "-x", "../modules/6.1.0-2-686" },
	  "6.1.0-2-686 +1",
	  TVDETECT_FAMILY0_TABLE " " TVDETECT_FAMILY2_TABLE,
	  "tvcards: -x \"../modules/6.1.0-2-686\": no such kernel in "
	  "ROOT/lib/modules, nothing left out\n" },
	{ "the older left out",
	  package,
	  { "--exclude-kernel", older },
	  "6.1.0-2-686",
	  TVDETECT_FAMILY2_TABLE },
	// With no kernel left, the shipped list stands in.
	{ "both left out",
	  package,
	  { "-x", older, "--exclude-kernel", newer },
	  "shipped aliases",
	  TVDETECT_FAMILY1_TABLE },
	{ "one left out, the other's depmod files",
	  depmod,
	  { "-x", older },
	  "shipped aliases",
	  TVDETECT_FAMILY1_TABLE },
	// As the removal hook runs: nothing said of the kernel left out.
	{ "depmod's files left, left out",
	  depmod,
	  { "-x", newer },
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
	{ "a name given twice",
	  package,
	  { "-x", newer, "-x", newer },
	  "6.1.0-1-686",
	  TVDETECT_FAMILY0_TABLE },
};

void PrintTo(const KernelCase &c, std::ostream *os)
{
	*os << c.what;
}

// The @info line of a table, and whether it holds a card.
std::string info_line(const std::string &table, bool &cards)
{
	ToolResult r = run_tool({ "dump", table });
	EXPECT_EQ(r.status, 0) << table << ": " << r.err;
	size_t from = r.out.find("@info \"");
	size_t to = r.out.find('\n', from);
	cards = false;
	for (size_t at = to; at < r.out.size() && !cards;
	     at = r.out.find('\n', at + 1))
		cards = at + 1 < r.out.size() &&
			isxdigit((unsigned char)r.out[at + 1]);
	return from == std::string::npos ? "" : r.out.substr(from, to - from);
}

class UpdateKernels : public testing::TestWithParam<KernelCase>
{
};

TEST_P(UpdateKernels, ReadsTheInstalledOnly)
{
	const KernelCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	const std::string modules = root + "/lib/modules/";

	write_file(modules + older + "/modules.alias",
		   "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i* bttv\n");
	write_file(modules + older + "/modules.order", "");
	for (const std::string &f : c.newer_files) {
		std::string path = modules + newer;
		path.append("/").append(f);
		if (f.back() == '/')
			mkdir(path.c_str(), 0755);
		else if (f == "modules.alias")
			write_file(path, "alias pci:v00001131d00007133sv*sd*"
					 "bc*sc*i* saa7134\n");
		else
			write_file(path, "");
	}
	write_file(root + "/usr/share/tvdetect/modules.alias",
		   "alias pci:v000014F1d00008800sv*sd*bc*sc*i* cx8800\n");
	mkdir((root + "/etc").c_str(), 0755);
	mkdir((root + TVDETECT_TABLE_DIR).c_str(), 0755);

	const std::string ids = TVCARDS_IMPORT_FIXTURES "/pci.ids";
	std::vector<std::string> args = { "update", "--root", root, "--pci-ids",
					  ids };
	args.insert(args.end(), c.args.begin(), c.args.end());
	ToolResult r = run_tool(args);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(replace_all(r.err, root, "ROOT"), c.said);

	std::string holding;
	for (const char *t : { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE }) {
		bool cards = false;
		std::string info =
			info_line(root + TVDETECT_TABLE_DIR "/" + t, cards);
		EXPECT_EQ(info.substr(0, info.size() - 9),
			  std::string("@info \"" TVCARDS_UPDATE_MARK) +
				  c.kernels + ", pci.ids 2099.01.31")
			<< t;
		if (cards)
			holding +=
				(holding.empty() ? "" : " ") + std::string(t);
	}
	EXPECT_EQ(holding, c.holding);
}

INSTANTIATE_TEST_SUITE_P(Update, UpdateKernels, testing::ValuesIn(kernel_cases),
			 [](const testing::TestParamInfo<KernelCase> &i) {
				 std::string n = i.param.what;
				 for (char &c : n)
					 if (!isalnum((unsigned char)c))
						 c = '_';
				 return n;
			 });

} // namespace

} // namespace update_kernels_test
