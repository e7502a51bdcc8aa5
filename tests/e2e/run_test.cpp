// SPDX-License-Identifier: GPL-2.0-or-later
// The real tvdetect binary at its real paths, in a private /etc.
#include <gtest/gtest.h>

#include "facts.h"
#include "fixture.h"
#include "run_cases.h"

// Each test file's names are its own, in the unity build too.
namespace run_test
{

namespace
{

class DetectionRun : public testing::TestWithParam<RunCase>
{
};

TEST_P(DetectionRun, OutputStatusAndScript)
{
	REQUIRE_NAMESPACES();
	const RunCase &c = GetParam();
	std::vector<std::string> argv = { TVDETECT_BIN };
	argv.insert(argv.end(), c.args.begin(), c.args.end());

	const RunExpected want = expected_run(c.name);

	RunResult r = run_in_etc(c.etc, argv);
	EXPECT_EQ(r.out, want.out);
	EXPECT_EQ(r.err, want.err);
	EXPECT_EQ(r.status, want.status);
	EXPECT_EQ(r.script_exists, want.script_exists);
	EXPECT_EQ(r.script, want.script);
	// Nothing but the script is added to its directory: no temporary
	// file is left behind.
	for (const auto &e : r.rc_d) {
		bool laid_out = e.first == TVDETECT_START_SCRIPT_NAME;
		for (const EtcEntry &l : c.etc)
			laid_out =
				laid_out ||
				l.path == std::string(in_etc(
						  TVDETECT_START_SCRIPT_DIR)) +
						  "/" + e.first;
		EXPECT_TRUE(laid_out) << "left in rc.d: " << e.first;
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectionRun, testing::ValuesIn(run_cases()),
			 [](const testing::TestParamInfo<RunCase> &info) {
				 return info.param.name;
			 });

// A boot log that captures both streams sees every reader line first, in
// order, then the run's own lines when standard output is flushed at exit.
TEST(DetectionLog, BothStreamsInOneFile)
{
	REQUIRE_NAMESPACES();
	std::string conf = desktop_hwconf_with(dev::bt878_wintv);
	EtcTree etc = {
		{ in_etc(TVDETECT_HWCONF), conf },
		{ in_etc(TVDETECT_FAMILY0_PATH),
		  card_table({ dev::bt878_wintv }) },
		{ in_etc(TVDETECT_START_SCRIPT_DIR), "", EtcEntry::DIR },
	};
	const RunExpected want = expected_run("both_streams_in_one_file");

	RunResult r = run_in_etc(etc, { TVDETECT_BIN }, true);
	EXPECT_EQ(r.out, want.out);
	EXPECT_EQ(r.err, want.err);
	EXPECT_EQ(r.status, want.status);
	EXPECT_EQ(r.script, want.script);
}

} // namespace

} // namespace run_test
