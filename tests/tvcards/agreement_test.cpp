// SPDX-License-Identifier: GPL-2.0-or-later
// explain's prediction against every case of the detection run table: the
// family, the start script and tvdetect's own lines and status as the real
// tvdetect binary produces them (and the detection run's tests hold those
// to the expected files).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_etc.h"
#include "run_cases.h"
#include "tool.h"

using nlohmann::json;

namespace
{

struct Prediction {
	int family = -1;
	std::string outcome;
	std::string script;
	std::string out; // tvdetect's standard output as far as it is known
	bool out_complete = true;
	int status = 0;
};

Prediction predict(const RunCase &c)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	Prediction p;

	lay_out(c.etc, root);
	ToolResult r = run_tool({ "explain", "--root", root, "--json" });
	EXPECT_EQ(r.err, "") << c.name;
	json j = json::parse(r.out);
	p.status = j["tvdetect_exit_status"];
	if (!j["hwconf"]["read"]) {
		p.out = "can't parse hw_conf_file ,please check!";
		return p;
	}
	p.out = "INFILE_NUM=3\n";
	for (const json &f : j["families"])
		if (f["tried"] && f["state"] == "read")
			p.out += "all ok\nrev=" +
				 std::to_string(f["records"].size()) + "\n";
	if (j["family"].is_null())
		return p;
	p.family = j["family"];
	p.script = j["script"]["text"];
	p.outcome = j["script"]["outcome"];
	p.out += "success i=" + std::to_string(p.family) + "\n";
	if (p.outcome == "written")
		p.out += "buf=" + p.script + "\n";
	else if (p.outcome == "cannot create")
		p.out += "cann't create tv.sh file\n";
	else
		p.out_complete = false;
	return p;
}

int family_of(const std::string &out)
{
	size_t at = out.find("success i=");
	return at == std::string::npos ? -1 : out[at + 10] - '0';
}

void expect_agrees(const Prediction &p, const std::string &out, int status,
		   const std::string &script, const std::string &label)
{
	EXPECT_EQ(p.family, family_of(out)) << label;
	EXPECT_EQ(p.status, status) << label;
	if (p.out_complete) {
		EXPECT_EQ(p.out, out) << label;
	} else {
		EXPECT_EQ(out.rfind(p.out, 0), 0u) << label << "\n" << out;
	}
	if (p.outcome == "written") {
		EXPECT_EQ(p.script, script) << label;
	}
}

class Agreement : public testing::TestWithParam<RunCase>
{
};

TEST_P(Agreement, WithTheRealProgram)
{
	REQUIRE_NAMESPACES();
	const RunCase &c = GetParam();
	std::vector<std::string> argv = { TVDETECT_BIN };
	argv.insert(argv.end(), c.args.begin(), c.args.end());

	RunResult r = run_in_etc(c.etc, argv);
	expect_agrees(predict(c), r.out, r.status, r.script, "tvdetect");
}

INSTANTIATE_TEST_SUITE_P(Cases, Agreement, testing::ValuesIn(run_cases()),
			 [](const testing::TestParamInfo<RunCase> &info) {
				 return info.param.name;
			 });

} // namespace
