// SPDX-License-Identifier: GPL-2.0-or-later
// explain's verdict against what the real tvdetect does on every case of the
// detection run table: the exit status, the family it reports as found, and
// what it leaves in /etc/rc.d: where explain says the script is written, the
// directory as it was with tv.sh holding explain's text (a link there
// replaced, no temporary file left); where it says the script cannot be
// written, or that no family is found, the directory as it was. tvdetect's
// own lines are held to the expected files by the detection run's tests,
// and explain's tables, records and pairs by explain_test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "facts.h"
#include "fake_etc.h"
#include "run_cases.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace agreement_test
{

using nlohmann::json;

namespace
{

// The family tvdetect reports as found, or -1.
int family_of(const std::string &out)
{
	const std::string found = "success i=";
	size_t at = out.find(found);
	return at == std::string::npos
		       ? -1
		       : std::stoi(out.substr(at + found.size()));
}

class Agreement : public testing::TestWithParam<RunCase>
{
};

TEST_P(Agreement, WithTheRealProgram)
{
	REQUIRE_NAMESPACES();
	const RunCase &c = GetParam();
	TempDir tmp;
	const std::string &root = tmp.path();
	lay_out(c.etc, root);
	const std::map<std::string, std::string> before =
		dir_entries(root + TVDETECT_START_SCRIPT_DIR);

	ToolResult e = run_tool({ "explain", "--root", root, "--json" });
	ASSERT_EQ(e.err, "");
	const json j = json::parse(e.out);
	std::vector<std::string> argv = { TVDETECT_BIN };
	argv.insert(argv.end(), c.args.begin(), c.args.end());
	RunResult r = run_in_etc(c.etc, argv);

	EXPECT_EQ(j["tvdetect_exit_status"], r.status);
	std::map<std::string, std::string> left = before;
	if (j["family"].is_null()) {
		EXPECT_EQ(family_of(r.out), -1) << r.out;
		EXPECT_TRUE(j["script"].is_null());
	} else {
		EXPECT_EQ(j["family"], family_of(r.out)) << r.out;
		const std::string outcome = j["script"]["outcome"];
		if (outcome == "written") {
			left[TVDETECT_START_SCRIPT_NAME] = j["script"]["text"];
		} else {
			EXPECT_EQ(outcome, "cannot create");
		}
	}
	EXPECT_EQ(r.rc_d, left);
}

INSTANTIATE_TEST_SUITE_P(Cases, Agreement, testing::ValuesIn(run_cases()),
			 [](const testing::TestParamInfo<RunCase> &info) {
				 return info.param.name;
			 });

} // namespace

} // namespace agreement_test
