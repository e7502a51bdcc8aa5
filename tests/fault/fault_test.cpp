// SPDX-License-Identifier: GPL-2.0-or-later
// The real programs under every failure of the C library they can meet: a
// first run counts the calls of each function the preload library can fail,
// then one run per call fails that call alone. Whatever fails, tvdetect
// ends normally and its start script is the earlier one byte for byte or
// the family's whole text, and the earlier one whenever it reports the
// script as not written; the card table tools leave every
// file they write either as it was or whole, and say so when they fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "run_cases.h"
#include "shared/exitcodes.h"
#include "shared/marks.h"

// Each test file's names are its own, in the unity build too.
namespace fault_test
{

namespace
{

using Counts = std::map<std::string, unsigned long>;

std::vector<std::string> words(const char *text)
{
	std::vector<std::string> out;
	std::istringstream in(text != nullptr ? text : "");
	std::string w;
	while (in >> w)
		out.push_back(w);
	return out;
}

// valgrind (the valgrind stage's wrapper) must come after env, so that it
// runs the program and not env; the runner must then not put it first.
const std::vector<std::string> &wrapper()
{
	static const std::vector<std::string> w = [] {
		std::vector<std::string> v =
			words(getenv("TVDETECT_TEST_WRAPPER"));
		unsetenv("TVDETECT_TEST_WRAPPER");
		return v;
	}();
	return w;
}

// Under the sanitizers the library leaves malloc to them (see
// fault_inject.c), and valgrind takes over malloc before the library sees
// it: allocation failures are run in the plain build.
bool fails_malloc()
{
#ifdef TVDETECT_SANITIZED
	return false;
#else
	return wrapper().empty();
#endif
}

void expect_counted(const Counts &counts, const std::vector<const char *> &fs)
{
	for (const char *f : fs) {
		auto c = counts.find(f);
		if (strcmp(f, "malloc") == 0 && !fails_malloc())
			continue;
		EXPECT_TRUE(c != counts.end() && c->second > 0)
			<< f << " never counted";
	}
}

// The functions of the preload library; each program is failed in all of
// them that it calls.
const char *const funcs[] = { "fopen",	"fread",    "fwrite", "fflush",
			      "fclose", "malloc",   "stat",   "fstat",
			      "write",	"close",    "rename", "mkstemp",
			      "fchmod", "fsync",    "open",   "dup",
			      "openat", "renameat", "openat2" };

struct Injected {
	RunResult run;
	Counts counts;
	bool injected = false;
};

// Runs ARGV (its program the one to fail) in a private /etc laid out from
// ETC, failing the N-th call of FUNC (none when FUNC is empty), or the N-th
// to the LAST-th.
Injected run_failing(const EtcTree &etc, const std::vector<std::string> &argv,
		     const std::string &func, unsigned long n,
		     unsigned long last = 0)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string counts = dir + "/counts";
	std::string prog = argv[0].substr(argv[0].rfind('/') + 1);
	std::vector<std::string> cmd = { "/usr/bin/env",
					 "LD_PRELOAD=" FAULT_INJECT_LIB,
					 "FAULT_INJECT_PROGRAM=" + prog,
					 "FAULT_INJECT_COUNTS=" + counts };
#ifdef TVDETECT_SANITIZED
	// The preload library comes before the sanitizer's runtime.
	const char *asan = getenv("ASAN_OPTIONS");
	cmd.push_back(
		"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") +
		":verify_asan_link_order=0");
#endif
	if (!func.empty())
		cmd.push_back("FAULT_INJECT=" + func + ":" + std::to_string(n) +
			      (last > n ? "-" + std::to_string(last) : ""));
	cmd.insert(cmd.end(), wrapper().begin(), wrapper().end());
	cmd.insert(cmd.end(), argv.begin(), argv.end());

	Injected r;
	r.run = run_in_etc(etc, cmd);
	std::istringstream in(read_file(counts));
	std::string name;
	unsigned long count;
	while (in >> name >> count)
		r.counts[name] = count;
	r.injected = !func.empty() &&
		     read_file(counts).find("injected " + func + " " +
					    std::to_string(n) + "\n") !=
			     std::string::npos;
	remove((counts).c_str());
	rmdir(dir.c_str());
	return r;
}

// Runs every single failure the counting run reached; CHECK judges each.
// Returns the number of failures run.
int every_failure(
	const EtcTree &etc, const std::vector<std::string> &argv,
	const Counts &counts,
	const std::function<void(const Injected &, const std::string &)> &check,
	const std::vector<std::string> &spared = {})
{
	int runs = 0;
	for (const char *f : funcs) {
		auto c = counts.find(f);
		if (std::find(spared.begin(), spared.end(), f) != spared.end())
			continue;
		for (unsigned long n = 1; c != counts.end() && n <= c->second;
		     n++) {
			std::string what = std::string(f) + " call " +
					   std::to_string(n) + " fails";
			Injected r = run_failing(etc, argv, f, n);
			EXPECT_TRUE(r.injected) << what << ": not reached";
			check(r, what);
			runs++;
		}
	}
	return runs;
}

// The sanitizers and valgrind report on standard error and end the run
// with status 99; a status of 0 or 1 and no report is a normal end.
void expect_normal_end(const RunResult &r, const std::string &what)
{
	EXPECT_TRUE(r.status == 0 || r.status == 1)
		<< what << ": status " << r.status << "\n"
		<< r.err;
	EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what;
	EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what;
}

const RunCase &run_case(const std::string &name)
{
	for (const RunCase &c : run_cases())
		if (c.name == name)
			return c;
	throw std::runtime_error("no run case " + name);
}

class TvdetectFaults : public testing::TestWithParam<std::string>
{
};

TEST_P(TvdetectFaults, EveryFailureEndsNormally)
{
	REQUIRE_NAMESPACES();
	const RunCase &c = run_case(GetParam());
	const std::vector<std::string> argv = { TVDETECT_BIN };
	bool earlier = false;
	std::string earlier_script;
	for (const EtcEntry &e : c.etc)
		if (e.path == in_etc(TVDETECT_START_SCRIPT)) {
			earlier = true;
			earlier_script = e.content;
		}

	// Without a failure the library changes nothing.
	const RunExpected want = expected_run(c.name);
	Injected plain = run_failing(c.etc, argv, "", 0);
	EXPECT_EQ(plain.run.out, want.out);
	EXPECT_EQ(plain.run.err, want.err);
	EXPECT_EQ(plain.run.status, want.status);
	EXPECT_EQ(plain.run.script, want.script);
	ASSERT_TRUE(want.script_exists);
	// Every function the program uses is reached through the library:
	// a binary that bound another variant would be failed in nothing.
	expect_counted(plain.counts,
		       { "fopen", "fread", "fwrite", "fflush", "fclose",
			 "malloc", "stat", "fstat", "mkstemp", "fchmod",
			 "fsync", "rename", "open" });

	const std::string family = want.script;
	int runs = every_failure(
		c.etc, argv, plain.counts,
		[&](const Injected &r, const std::string &what) {
			const RunResult &x = r.run;
			bool not_written =
				x.out.find("cann't "
					   "create " TVDETECT_START_SCRIPT_NAME
					   " file\n") != std::string::npos;
			bool as_before =
				x.script_exists == earlier &&
				(!earlier || x.script == earlier_script);
			bool whole = x.script_exists && x.script == family;

			expect_normal_end(x, what);
			EXPECT_TRUE(as_before || whole)
				<< what << ": script \"" << x.script << "\"";
			if (not_written) {
				EXPECT_TRUE(as_before)
					<< what << ": not written, but the "
					<< "script is \"" << x.script << "\"";
			}
			for (const auto &e : x.rc_d)
				EXPECT_EQ(e.first, TVDETECT_START_SCRIPT_NAME)
					<< what << ": left in rc.d";
			if (x.out.find("buf=") != std::string::npos) {
				EXPECT_TRUE(whole) << what << ": buf= without "
						   << "the whole script";
				EXPECT_NE(x.out.find("buf=" + family + "\n"),
					  std::string::npos)
					<< what;
			}
		});
	std::cout << "tvdetect " << c.name << ": " << runs
		  << " injected failures\n";
}

// One system per family, and one with an earlier start script.
INSTANTIATE_TEST_SUITE_P(Systems, TvdetectFaults,
			 testing::Values("family_0_matches", "family_1_matches",
					 "family_2_matches",
					 "longer_earlier_script_cut"),
			 [](const testing::TestParamInfo<std::string> &info) {
				 return info.param;
			 });

// A tool that writes files, outside /etc (the private /etc only keeps the
// host's out of reach). The table holds a command for each of the write
// paths.
struct WriteCommand {
	const char *name;
	// Lays out the inputs and the earlier outputs under DIR; returns the
	// command line. Run before every run of the command.
	std::function<std::vector<std::string>(const std::string &dir)> setup;
	// The files written, relative to DIR.
	std::vector<std::string> outputs;
	// The functions the command must be seen to call.
	std::vector<const char *> calls;
	// What of a file written must be the same in every complete one (all
	// of it, unless a failure elsewhere may change a part).
	std::function<std::string(const std::string &)> fixed;
	// Functions not failed, each for a reason given at the command.
	std::vector<std::string> spared;
	// Whether it reads the PCI bus, which a build without libpci cannot.
	bool reads_pci_bus;
	// Whether the outputs change as one set: after a failure all are as
	// they were, or all whole.
	bool one_set;
};

std::string all_of(const std::string &bytes)
{
	return bytes;
}

// A hardware list without its desc lines: a failure to read the PCI name
// list only gives numbers there.
std::string without_desc(const std::string &text)
{
	std::istringstream in(text);
	std::string line, out;
	while (std::getline(in, line))
		if (line.rfind("desc: ", 0) != 0)
			out += line + "\n";
	return out + (text.empty() || text.back() == '\n' ? "" : "(cut)");
}

// One Bt878 card in a sysfs tree as libpci reads it.
void lay_out_sysfs(const std::string &root)
{
	const std::string dev = root + "/bus/pci/devices/0000:00:0a.0/";
	const char *const files[][2] = {
		{ "vendor", "0x109e\n" },
		{ "device", "0x036e\n" },
		{ "class", "0x040000\n" },
		{ "subsystem_vendor", "0x0070\n" },
		{ "subsystem_device", "0x13eb\n" },
		{ "irq", "11\n" },
		{ "resource", "0x00000000e0000000 0x00000000e0000fff "
			      "0x0000000000040200\n" },
	};
	for (const auto &f : files)
		write_file(dev + f[0], f[1]);
}

const char earlier_table[] = "an earlier table, not a real one\n";

// What the tools say when the files are replaced but not synced.
const char unsynced_text[] =
	"; the files are in place but may not last a crash";

// The commands of the card table tool that write files, each through its
// write path.
const WriteCommand write_commands[] = {
	{ "tvcards_build",
	  [](const std::string &dir) {
		  write_file(dir + "/cards.list",
			     "109e:036e 0070:13eb \"Hauppauge WinTV\"\n"
			     "109e:0350 * \"Bt848\"\n");
		  // build replaces a table, never a file that is none.
		  write_file(dir + "/out/" TVDETECT_FAMILY0_TABLE,
			     card_table({ dev::bt878_wintv }));
		  return std::vector<std::string>{
			  TVCARDS_BIN, "build", dir + "/cards.list", "-o",
			  dir + "/out/" TVDETECT_FAMILY0_TABLE
		  };
	  },
	  { "out/" TVDETECT_FAMILY0_TABLE },
	  { "open", "malloc", "openat", "write", "fchmod", "fsync", "close",
	    "renameat" },
	  all_of,
	  {},
	  false,
	  false },
	{ "tvcards_hwconf",
	  [](const std::string &dir) {
		  lay_out_sysfs(dir + "/sys");
		  write_file(dir + "/out/hwconf",
			     TVCARDS_HWCONF_MARK "\n-\nclass: OTHER\n");
		  return std::vector<std::string>{
			  TVCARDS_BIN,	"hwconf", "--sysfs",
			  dir + "/sys", "-o",	  dir + "/out/hwconf"
		  };
	  },
	  { "out/hwconf" },
	  { "malloc", "openat", "write", "fsync", "open", "close", "renameat" },
	  without_desc,
	  // Debian's libpci (3.9) reads the PCI name list through memory it
	  // does not check: a failed allocation there crashes in
	  // pci_load_name_list, before anything is written. It opens the
	  // bus's files with open and takes a failure as a value of 0.
	  { "malloc", "open" },
	  true,
	  false },
	{ "tvcards_import",
	  [](const std::string &dir) {
		  for (const char *f : { "modules.alias", "pci.ids" })
			  write_file(dir + "/" + f,
				     read_file(std::string(IMPORT_FIXTURES) +
					       "/" + f));
		  for (const char *t :
		       { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			 TVDETECT_FAMILY2_TABLE })
			  write_file(dir + "/out/" + t, earlier_table);
		  return std::vector<std::string>{ TVCARDS_BIN,
						   "import",
						   "--modules-alias",
						   dir + "/modules.alias",
						   "--pci-ids",
						   dir + "/pci.ids",
						   "-o",
						   dir + "/out" };
	  },
	  { "out/" TVDETECT_FAMILY0_TABLE, "out/" TVDETECT_FAMILY1_TABLE,
	    "out/" TVDETECT_FAMILY2_TABLE },
	  { "open", "malloc", "openat", "write", "fsync", "close", "renameat" },
	  all_of,
	  // The card names come through libpci's name list too (see hwconf),
	  // which it opens with open and, failing that, leaves the names
	  // empty.
	  { "malloc", "open" },
	  false,
	  false },
	{ "tvcards_update",
	  [](const std::string &dir) {
		  const std::string root = dir + "/root";
		  write_file(root + "/lib/modules/6.1.0-1-686/modules.alias",
			     read_file(std::string(IMPORT_FIXTURES) +
				       "/modules.alias"));
		  write_file(root + "/lib/modules/6.1.0-1-686/modules.order",
			     "");
		  write_file(
			  dir + "/pci.ids",
			  read_file(std::string(IMPORT_FIXTURES) + "/pci.ids"));
		  write_file(root + TVDETECT_LISTING_DIR
				     "/" TVDETECT_FAMILY2_TABLE ".list",
			     "1234:5678 * \"A card of my own\"\n");
		  for (const char *t :
		       { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			 TVDETECT_FAMILY2_TABLE })
			  write_file(root + TVDETECT_TABLE_DIR "/" + t,
				     earlier_table);
		  // Forced: the earlier tables are not its own.
		  return std::vector<std::string>{
			  TVCARDS_BIN, "update",    "--force",	     "--root",
			  root,	       "--pci-ids", dir + "/pci.ids"
		  };
	  },
	  { "root" TVDETECT_FAMILY0_PATH, "root" TVDETECT_FAMILY1_PATH,
	    "root" TVDETECT_FAMILY2_PATH },
	  { "open", "stat", "malloc", "openat", "write", "fchmod", "fsync",
	    "close", "renameat", "openat2" },
	  all_of,
	  // The card names come through libpci's name list (see hwconf).
	  { "malloc", "open" },
	  false,
	  true },
};

std::vector<std::string> dir_names(const std::string &path)
{
	std::vector<std::string> names;
	DIR *d = opendir(path.c_str());
	for (dirent *e; d != nullptr && (e = readdir(d)) != nullptr;)
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	if (d != nullptr)
		closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

std::string in(const std::string &dir, const std::string &name)
{
	std::string path = dir;
	path += '/';
	path += name;
	return path;
}

class WriteFaults : public testing::TestWithParam<WriteCommand>
{
};

TEST_P(WriteFaults, EveryFailureLeavesTheFilesWhole)
{
	REQUIRE_NAMESPACES();
	const WriteCommand &w = GetParam();
	if (w.reads_pci_bus && !TVCARDS_TEST_LIBPCI)
		GTEST_SKIP() << "built without libpci: no PCI bus to read";
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::map<std::string, std::string> earlier, whole;
	std::map<std::string, std::vector<std::string>> listings;

	// What the command writes when nothing fails, without the library.
	std::vector<std::string> argv = w.setup(dir);
	RunResult clean = run_in_etc({}, argv);
	ASSERT_EQ(clean.status, 0) << clean.err;
	for (const std::string &o : w.outputs)
		whole[o] = read_file(in(dir, o));

	argv = w.setup(dir);
	for (const std::string &o : w.outputs) {
		earlier[o] = read_file(in(dir, o));
		std::string sub = in(dir, o);
		sub.erase(sub.rfind('/'));
		listings[sub] = dir_names(sub);
	}
	Injected plain = run_failing({}, argv, "", 0);
	EXPECT_EQ(plain.run.status, 0) << plain.run.err;
	for (const std::string &o : w.outputs)
		EXPECT_EQ(read_file(in(dir, o)), whole[o]) << o;
	expect_counted(plain.counts, w.calls);

	// The last fsync is the directory's, once every file is renamed.
	const std::string dir_sync = "fsync call " +
				     std::to_string(plain.counts["fsync"]) +
				     " fails";
	// The last fflush is standard output's as the tool ends, its work
	// done: status 1 with the files written.
	const std::string out_flush = "fflush call " +
				      std::to_string(plain.counts["fflush"]) +
				      " fails";
	w.setup(dir);
	int runs = every_failure(
		{}, argv, plain.counts,
		[&](const Injected &r, const std::string &what) {
			const RunResult &x = r.run;
			bool unsynced =
				x.err.find(unsynced_text) != std::string::npos;
			bool told = x.err.find(": left ") != std::string::npos;
			expect_normal_end(x, what);
			// The message may be the PCI library's own.
			if (x.status == 1) {
				EXPECT_FALSE(x.err.empty())
					<< what << ": no message";
			}
			// The files are in place: a success that says they
			// may not last a crash.
			if (what == dir_sync) {
				EXPECT_TRUE(unsynced) << what << "\n" << x.err;
			}
			if (unsynced) {
				EXPECT_EQ(x.status, 0) << what;
			}
			bool all_earlier = true, all_whole = true;
			for (const std::string &o : w.outputs) {
				std::string got =
					w.fixed(read_file(in(dir, o)));
				all_earlier = all_earlier &&
					      got == w.fixed(earlier[o]);
				all_whole =
					all_whole && got == w.fixed(whole[o]);
				// Status 1 is nothing written, but for the
				// files said to be left new.
				bool left_new =
					x.err.find(in(dir, o) + ": left new") !=
					std::string::npos;
				bool done = x.status == 0 || left_new ||
					    what == out_flush;
				std::string want =
					w.fixed(done ? whole[o] : earlier[o]);
				EXPECT_EQ(got, want) << what << ": " << o;
				if (told) {
					EXPECT_NE(x.err.find(in(dir, o) +
							     ": left "),
						  std::string::npos)
						<< what << ": " << o
						<< " not told";
				}
			}
			if (w.one_set) {
				EXPECT_TRUE(all_earlier || all_whole)
					<< what << ": the set is mixed";
			}
			// No temporary file left behind.
			for (const auto &l : listings)
				EXPECT_EQ(dir_names(l.first), l.second) << what;
			w.setup(dir);
		},
		w.spared);
	std::cout << w.name << ": " << runs << " injected failures\n";
}

// The second table's rename fails, and so does putting the first one back:
// update says what each table is left as, and that is what each holds.
TEST(PutBackFaults, UpdateSaysWhatEachTableIsLeftAs)
{
	REQUIRE_NAMESPACES();
	const WriteCommand &w = *std::find_if(
		std::begin(write_commands), std::end(write_commands),
		[](const WriteCommand &c) {
			return std::string(c.name) == "tvcards_update";
		});
	TempDir tmp;
	const std::string &dir = tmp.path();
	const std::string rec = dir + "/root" TVDETECT_TABLE_DIR;
	const std::string eio = strerror(EIO);

	std::vector<std::string> argv = w.setup(dir);
	ASSERT_EQ(run_in_etc({}, argv).status, 0);
	const std::string made = read_file(rec + "/" TVDETECT_FAMILY0_TABLE);
	w.setup(dir);
	const std::vector<std::string> before = dir_names(rec);
	Injected r = run_failing({}, argv, "renameat", 2, 3);
	EXPECT_TRUE(r.injected);
	EXPECT_EQ(r.run.status, 1);
	EXPECT_EQ(r.run.err,
		  "tvcards: " + rec +
			  "/" TVDETECT_FAMILY1_TABLE ": cannot write: " + eio +
			  "\n" + "tvcards: " + rec +
			  "/" TVDETECT_FAMILY0_TABLE
			  ": left new (cannot be put back: " +
			  eio + ")\n" + "tvcards: " + rec +
			  "/" TVDETECT_FAMILY1_TABLE ": left old\n" +
			  "tvcards: " + rec +
			  "/" TVDETECT_FAMILY2_TABLE ": left old\n");
	EXPECT_EQ(read_file(rec + "/" TVDETECT_FAMILY0_TABLE), made);
	EXPECT_EQ(read_file(rec + "/" TVDETECT_FAMILY1_TABLE), earlier_table);
	EXPECT_EQ(read_file(rec + "/" TVDETECT_FAMILY2_TABLE), earlier_table);
	EXPECT_EQ(dir_names(rec), before);
}

// tvdetect's readers report to explain as values: explain, and status
// through it, never set standard output or error aside, so they duplicate
// no descriptor at all.
TEST(ExplainFaults, NoDescriptorIsDuplicated)
{
	REQUIRE_NAMESPACES();
	TempDir tmp;

	lay_out_sysfs(tmp.path() + "/sys");
	write_file(tmp.path() + TVDETECT_HWCONF,
		   "-\nclass: VIDEO\nvendorId: 109e\ndeviceId: 036e\n"
		   "subVendorId: 0070\nsubDeviceId: 13eb\n");
	for (const char *command : { "explain", "status" }) {
		const std::vector<std::string> argv = { TVCARDS_BIN, command,
							"--root", tmp.path() };
		Injected plain = run_failing({}, argv, "", 0);
		EXPECT_NE(plain.run.out, "") << command;
		EXPECT_EQ(plain.counts["dup"], 0U) << command;
		EXPECT_EQ(plain.run.out.find("filesize num="),
			  std::string::npos)
			<< command;
		EXPECT_EQ(plain.run.err.find("g_hw_info_num="),
			  std::string::npos)
			<< command;
	}
}

// When tvdetect's reader runs out of memory on a hardware list or a table,
// explain says so, as the reader reports it.
TEST(ExplainFaults, ReaderFailureSaysWhatIsKnown)
{
	REQUIRE_NAMESPACES();
	if (!fails_malloc())
		GTEST_SKIP() << "allocations are not failed in this build";
	TempDir tmp;
	const std::string &root = tmp.path();
	write_file(root + TVDETECT_HWCONF,
		   "-\nclass: VIDEO\nvendorId: 109e\ndeviceId: 036e\n"
		   "subVendorId: 0070\nsubDeviceId: 13eb\n");
	write_file(root + "/cards.list", "109e:036e 0070:13eb \"WinTV\"\n");
	write_file(root + TVDETECT_FAMILY0_PATH, ""); // its directory
	ASSERT_EQ(run_in_etc({}, { TVCARDS_BIN, "build", root + "/cards.list",
				   "-o", root + TVDETECT_FAMILY0_PATH })
			  .status,
		  0);
	const std::vector<std::string> argv = { TVCARDS_BIN, "explain",
						"--root", root };
	const std::string hw = "hardware list: " + root +
			       TVDETECT_HWCONF
			       ": cannot be read (no memory for its entries)\n";
	const std::string table = root + TVDETECT_FAMILY0_PATH
				  ": refused (no memory for its records)\n";
	Injected plain = run_failing({}, argv, "", 0);
	bool hw_seen = false, table_seen = false;
	// Up to the table's reader: the allocations after it are explain's
	// own, which end in "out of memory".
	for (unsigned long n = 1;
	     n <= plain.counts["malloc"] && !(hw_seen && table_seen); n++) {
		Injected r = run_failing({}, argv, "malloc", n);
		EXPECT_EQ(r.run.out.find('?'), std::string::npos) << n << ":\n"
								  << r.run.out;
		hw_seen = hw_seen || r.run.out.find(hw) != std::string::npos;
		table_seen = table_seen ||
			     r.run.out.find(table) != std::string::npos;
	}
	EXPECT_TRUE(hw_seen);
	EXPECT_TRUE(table_seen);
}

void PrintTo(const WriteCommand &w, std::ostream *os)
{
	*os << w.name;
}

INSTANTIATE_TEST_SUITE_P(Commands, WriteFaults,
			 testing::ValuesIn(write_commands),
			 [](const testing::TestParamInfo<WriteCommand> &info) {
				 return std::string(info.param.name);
			 });

} // namespace

} // namespace fault_test
