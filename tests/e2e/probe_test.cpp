// mod_probe on its own, at the real script path in a private /etc.
#include <gtest/gtest.h>

#include <ostream>

#include "fake_etc.h"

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

const char old_script[] = "\nmodprobe saa7134\n# kept\n";

const ProbeCase probe_cases[] = {
	{ "index0", "0", true, "buf=\nmodprobe bttv\n\nret=1\n", true,
	  "\nmodprobe bttv\n" },
	{ "index1", "1", false, "buf=\nmodprobe cx8800\n\nret=1\n", true,
	  "\nmodprobe cx8800\n" },
	{ "index2", "2", true, "buf=\nmodprobe saa7134\n\nret=1\n", true,
	  "\nmodprobe saa7134\n" },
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
	EtcTree etc = { { "rc.d", "", EtcEntry::DIR } };
	if (c.old_script)
		etc.push_back({ "rc.d/tv.sh", old_script });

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

TEST(ModProbe, FailedWriteIsReported)
{
	REQUIRE_NAMESPACES();
	EtcTree etc = { { "rc.d/tv.sh", "/dev/full", EtcEntry::SYMLINK } };
	RunResult r = run_in_etc(etc, { MOD_PROBE_DRIVER, "1" });
	EXPECT_EQ(r.out, "cann't create tv.sh file\nret=-1\n");
	EXPECT_EQ(r.status, 0);
}

} // namespace
