// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards started with standard input, output or error closed, as a daemon
// that closed its descriptors starts it: each command gives the answer and
// exit status it gives with all three open, or, where its own output (or
// the input it reads) is closed, says so and fails. The next file it opens gets
// the closed number; nothing meant for the stream may go into that file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "sysfs_tree.h"
#include "temp_dir.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace std_streams_test
{

namespace
{

const std::string alias_data = TVCARDS_ALIAS_DATA;
const std::string pci_ids = std::string(TVCARDS_IMPORT_FIXTURES) + "/pci.ids";

// What a run left: its output, the file it wrote and the tables.
struct Outcome {
	ToolResult run;
	std::string written; // OUT, "" when there is none
	std::vector<std::string> tables;
};

// A system of one Bt878 card with its hardware list, its table (not made by
// update) and the shipped alias list, under DIR/root; the command's input
// on standard input is the table.
void lay_out_system(const std::string &dir)
{
	const std::string root = dir + "/root";
	const PciFn bt878 = { 0,      0,      0xa,    0,	0x109e,
			      0x036e, 0x0070, 0x13eb, 0x040000, "" };

	lay_out_sysfs({ bt878 }, root + "/sys");
	write_file(root + "/usr/share/tvdetect/modules.alias",
		   read_file(alias_data));
	write_file(root + TVDETECT_START_SCRIPT,
		   "\n" TVDETECT_FAMILY0_COMMAND "\n");
	write_file(root + TVDETECT_FAMILY0_PATH,
		   card_table({ dev::bt878_wintv }));
	// As tvcards hwconf writes it, without its sync.
	const ToolResult hwconf =
		run_tool({ "hwconf", "--sysfs", root + "/sys", "--numeric" });
	ASSERT_EQ(hwconf.status, 0);
	write_file(root + TVDETECT_HWCONF, hwconf.out);
}

struct StreamCase {
	const char *name;
	// ROOT (also at the start of one), OUT and TABLE stand for the paths
	std::vector<std::string> args;
	bool prints; // writes its answer on standard output
	bool reads = false; // reads its input on standard input
	bool writes = false; // writes under ROOT: each run gets a copy
};

// CLOSING (sh redirections) applied to tvcards with C's arguments on the
// system under SYSTEM/root, or a copy of it (its times kept, so that it
// tells the same).
Outcome run_closed(const StreamCase &c, const std::string &closing,
		   const std::string &system)
{
	TempDir tmp;
	Outcome o;
	std::string root = system + "/root";
	if (c.writes) {
		EXPECT_EQ(run_program({ "cp", "-a", root, tmp.path() }).status,
			  0);
		root = tmp.path() + "/root";
	}
	const std::string out = tmp.path() + "/out";
	std::vector<std::string> argv = { "/bin/sh", "-c",
					  "exec \"$0\" \"$@\" " + closing,
					  TVCARDS_BIN };
	for (const std::string &a : c.args)
		argv.push_back(a.rfind("ROOT", 0) == 0 ? root + a.substr(4)
			       : a == "OUT"	       ? out
			       : a == "TABLE" ? root + TVDETECT_FAMILY0_PATH
					      : a);
	o.run = run_program(argv, read_file(root + TVDETECT_FAMILY0_PATH));
	o.run.out = replace_all(o.run.out, root, "ROOT");
	o.run.err = replace_all(o.run.err, root, "ROOT");
	if (access(out.c_str(), F_OK) == 0)
		o.written = replace_all(read_file(out), root, "ROOT");
	for (const char *t : { TVDETECT_FAMILY0_PATH, TVDETECT_FAMILY1_PATH,
			       TVDETECT_FAMILY2_PATH })
		o.tables.push_back(access((root + t).c_str(), F_OK) == 0
					   ? read_file(root + t)
					   : "(none)");
	return o;
}

void PrintTo(const StreamCase &c, std::ostream *os)
{
	*os << c.name;
}

class ClosedStreams : public testing::TestWithParam<StreamCase>
{
};

TEST_P(ClosedStreams, SameAnswerOrSaysItsOutputIsClosed)
{
	const StreamCase &c = GetParam();
	TempDir system;
	lay_out_system(system.path());
	const Outcome open = run_closed(c, "", system.path());
	const std::string closed_out = "tvcards: standard output is closed\n";
	const std::string closed_in = "tvcards: -: standard input is closed\n";

	ASSERT_TRUE(!c.prints || !open.run.out.empty()) << open.run.err;
	ASSERT_TRUE(c.prints || !open.written.empty() || c.args[0] == "update")
		<< open.run.err;
	const struct {
		const char *closing;
		bool in, out, err; // which stay open
	} closings[] = {
		{ "0<&-", false, true, true },
		{ "1>&-", true, false, true },
		{ "2>&-", true, true, false },
		{ "0<&- 1>&- 2>&-", false, false, false },
	};
	for (const auto &k : closings) {
		const Outcome o = run_closed(c, k.closing, system.path());
		// Without the input it reads, or with its answer's stream
		// closed, it says so where it can and fails.
		const bool no_input = c.reads && !k.in;
		const bool lost = !no_input && c.prints && !k.out;
		std::string want_err = no_input ? closed_in
				       : lost	? open.run.err + closed_out
						: open.run.err;
		if (!k.err)
			want_err = "";
		EXPECT_EQ(o.run.out, k.out && !no_input ? open.run.out : "")
			<< k.closing;
		EXPECT_EQ(o.run.err, want_err) << k.closing;
		if (no_input || lost)
			EXPECT_NE(o.run.status, 0) << k.closing;
		else
			EXPECT_EQ(o.run.status, open.run.status) << k.closing;
		EXPECT_EQ(o.written, no_input ? "" : open.written) << k.closing;
		EXPECT_EQ(o.tables, open.tables) << k.closing;
	}
}

const StreamCase stream_cases[] = {
	{ "status", { "status", "--root", "ROOT", "--numeric" }, true },
	{ "status_json", { "status", "--root", "ROOT", "--json" }, true },
	{ "status_to_a_file",
	  { "status", "--root", "ROOT", "--numeric", "-o", "OUT" },
	  false },
	{ "status_metrics_to_a_file",
	  { "status", "-P", "--root", "ROOT", "-o", "OUT" },
	  false },
	{ "explain", { "explain", "--root", "ROOT", "--numeric" }, true },
	{ "explain_json", { "explain", "--root", "ROOT", "--json" }, true },
	{ "check", { "check", "TABLE" }, true },
	{ "dump", { "dump", "TABLE" }, true },
	{ "dump_standard_input", { "dump", "-" }, true, true },
	{ "hwconf", { "hwconf", "--sysfs", "ROOT/sys", "--numeric" }, true },
	{ "hwconf_to_a_file",
	  { "hwconf", "--sysfs", "ROOT/sys", "--numeric", "-o", "OUT" },
	  false },
	{ "update_dry_run",
	  { "update", "--root", "ROOT", "--pci-ids", pci_ids, "-n" },
	  true,
	  false,
	  true },
	{ "update",
	  { "update", "--root", "ROOT", "--pci-ids", pci_ids, "--force" },
	  false,
	  false,
	  true },
};

INSTANTIATE_TEST_SUITE_P(Commands, ClosedStreams,
			 testing::ValuesIn(stream_cases),
			 [](const testing::TestParamInfo<StreamCase> &info) {
				 return std::string(info.param.name);
			 });

} // namespace

} // namespace std_streams_test
