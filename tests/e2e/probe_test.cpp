// SPDX-License-Identifier: GPL-2.0-or-later
// mod_probe on its own, at the real script path in a private /etc.
#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "facts.h"
#include "fake_etc.h"

// Each test file's names are its own, in the unity build too.
namespace probe_test
{

namespace
{

struct ProbeCase {
	const char *name;
	const char *index;
	bool old_script; // an earlier script is in place
	const char *out;
	bool script_exists;
	const char *script;
};

void PrintTo(const ProbeCase &c, std::ostream *os)
{
	*os << c.name;
}

const char old_script[] = "\n" TVDETECT_FAMILY2_COMMAND "\n# kept\n";

const ProbeCase probe_cases[] = {
	{ "index0", "0", true, "buf=\n" TVDETECT_FAMILY0_COMMAND "\n\nret=1\n",
	  true, "\n" TVDETECT_FAMILY0_COMMAND "\n" },
	{ "index1", "1", false, "buf=\n" TVDETECT_FAMILY1_COMMAND "\n\nret=1\n",
	  true, "\n" TVDETECT_FAMILY1_COMMAND "\n" },
	{ "index2", "2", true, "buf=\n" TVDETECT_FAMILY2_COMMAND "\n\nret=1\n",
	  true, "\n" TVDETECT_FAMILY2_COMMAND "\n" },
	// An index of no family is refused before the script is opened.
	{ "index3_keeps_script", "3", true, "ret=-1\n", true, old_script },
	{ "negative_keeps_script", "-1", true, "ret=-1\n", true, old_script },
	{ "index3_creates_nothing", "3", false, "ret=-1\n", false, "" },
};

class ModProbe : public testing::TestWithParam<ProbeCase>
{
};

TEST_P(ModProbe, ScriptBytes)
{
	REQUIRE_NAMESPACES();
	const ProbeCase &c = GetParam();
	EtcTree etc = { { in_etc(TVDETECT_START_SCRIPT_DIR), "",
			  EtcEntry::DIR } };
	if (c.old_script)
		etc.push_back({ in_etc(TVDETECT_START_SCRIPT), old_script });

	RunResult r = run_in_etc(etc, { MOD_PROBE_DRIVER, c.index });
	EXPECT_EQ(r.out, c.out);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.script_exists, c.script_exists);
	EXPECT_EQ(r.script, c.script);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModProbe, testing::ValuesIn(probe_cases),
			 [](const testing::TestParamInfo<ProbeCase> &info) {
				 return std::string(info.param.name);
			 });

// The driver run by a shell that first runs SETUP (for the driver alone).
std::vector<std::string> driver_after(const std::string &setup,
				      const char *index)
{
	// The driver's output goes through cat, so that a file size limit
	// set up for the driver does not reach the file it is collected in.
	return { "/bin/sh", "-c",
		 "(" + setup + "; exec \"$0\" " + index + ") | cat",
		 MOD_PROBE_DRIVER };
}

// A write that fails part way (a file size limit here, a full disk or an
// I/O error elsewhere) leaves the earlier script as it was, and no
// temporary file.
TEST(ModProbe, FailedWriteKeepsTheEarlierScript)
{
	REQUIRE_NAMESPACES();
	EtcTree etc = { { in_etc(TVDETECT_START_SCRIPT), old_script } };
	RunResult r =
		run_in_etc(etc, driver_after("trap '' XFSZ; ulimit -f 0", "1"));
	EXPECT_EQ(r.out, "cann't create " TVDETECT_START_SCRIPT_NAME
			 " file\nret=-1\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.script, old_script);
	EXPECT_EQ(r.rc_d.size(), 1u);
}

// A symbolic link at tv.sh is replaced; what it points to is left alone.
TEST(ModProbe, LinkIsReplacedNotWrittenThrough)
{
	REQUIRE_NAMESPACES();
	EtcTree etc = {
		{ in_etc(TVDETECT_START_SCRIPT_DIR "/kept.sh"), old_script },
		{ in_etc(TVDETECT_START_SCRIPT), "kept.sh", EtcEntry::SYMLINK }
	};
	RunResult r = run_in_etc(etc, { MOD_PROBE_DRIVER, "0" });
	EXPECT_EQ(r.out, "buf=\n" TVDETECT_FAMILY0_COMMAND "\n\nret=1\n");
	EXPECT_EQ(r.script, "\n" TVDETECT_FAMILY0_COMMAND "\n");
	std::map<std::string, std::string> want = {
		{ "kept.sh", old_script },
		{ TVDETECT_START_SCRIPT_NAME,
		  "\n" TVDETECT_FAMILY0_COMMAND "\n" }
	};
	EXPECT_EQ(r.rc_d, want);
}

// The script gets the mode that opening it for writing would give a new
// file, 0666 less the umask, whether or not one was there.
TEST(ModProbe, ModeIsThatOfANewFile)
{
	REQUIRE_NAMESPACES();
	for (bool earlier : { false, true }) {
		EtcTree etc = { { in_etc(TVDETECT_START_SCRIPT_DIR), "",
				  EtcEntry::DIR } };
		if (earlier)
			etc.push_back(
				{ in_etc(TVDETECT_START_SCRIPT), old_script });
		RunResult r = run_in_etc(etc, driver_after("umask 027", "2"));
		EXPECT_EQ(r.out,
			  "buf=\n" TVDETECT_FAMILY2_COMMAND "\n\nret=1\n");
		EXPECT_EQ(r.script, "\n" TVDETECT_FAMILY2_COMMAND "\n");
		EXPECT_EQ(r.script_mode, 0640) << "earlier script: " << earlier;
	}
}

} // namespace

} // namespace probe_test
