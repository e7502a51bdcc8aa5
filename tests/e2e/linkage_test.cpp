// SPDX-License-Identifier: GPL-2.0-or-later
// tvdetect runs before most of the system is up: it must need nothing but
// the C library at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Each test file's names are its own, in the unity build too.
namespace linkage_test
{

namespace
{

TEST(Linkage, OnlyLibcIsNeeded)
{
#ifdef TVDETECT_SANITIZED
	GTEST_SKIP() << "sanitizer builds link their runtime";
#endif
	std::string cmd =
		std::string("readelf -d '") + TVDETECT_BIN + "' | grep NEEDED";
	// NOLINTNEXTLINE(cert-env33-c): running readelf is the test
	FILE *p = popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	std::string text;
	char buf[256];
	while (fgets(buf, sizeof(buf), p) != nullptr)
		text += buf;
	ASSERT_EQ(pclose(p), 0) << "readelf failed";
	EXPECT_NE(text.find("[libc.so.6]"), std::string::npos) << text;
	size_t lines = 0;
	for (char c : text)
		lines += c == '\n';
	EXPECT_EQ(lines, 1u) << text;
}

} // namespace

} // namespace linkage_test
