// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "checktv.h"

// Each test file's names are its own, in the unity build too.
namespace strhextoint_test
{

namespace
{

struct HexCase {
	const char *text;
	int value;
};

const HexCase hex_cases[] = {
	{ "109e", 4254 },
	{ "FFFF", 65535 },
	{ "0070  ", 112 },
	{ "13eb\r", 5099 },
	{ "", 0 },
	{ "0x109e", 0 },
	{ "-1", 0 },
	{ "+1", 0 },
	{ "\t109e", 0 },
	{ " 109e", 0 },
	{ "1.8", 1 },
	{ "1p4", 16 },
	{ "1P4", 16 },
	{ "1p", 1 },
	{ "1p-4", 0 },
	{ ".8p1", 1 },
	{ "7fffffff", 2147483647 },
	{ "80000000", INT_MIN },
	{ "ffffffff", INT_MIN },
	{ "123456789", INT_MIN },
	{ "fffffff.f", 268435455 },
	// Infinite: cut like any large number, with no undefined conversion.
	{ "1p9999999", INT_MIN },
	{ "ffp+99999", INT_MIN },
	{ "109e      ", -1 },
	{ "0123456789", -1 },
	{ "13eb     \r", -1 },
};

TEST(Strhextoint, Table)
{
	for (const HexCase &c : hex_cases)
		EXPECT_EQ(strhextoint(c.text), c.value) << '"' << c.text << '"';
	EXPECT_EQ(strhextoint(nullptr), -1);
}

// The value is defined as strtod's reading of the text behind 0x, cut to 32
// bits; the reader takes a faster path for plain digits, which must agree.
int by_definition(const std::string &text)
{
	if (text.size() >= 10)
		return -1;
	double d = strtod(("0x" + text).c_str(), nullptr);
	return d >= 2147483648.0 ? INT_MIN : (int)d;
}

TEST(Strhextoint, AgreesWithStrtodOnRandomTexts)
{
	const std::string alphabet = "0123456789abcdefABCDEFxXpP.+- \r\tg";
	std::mt19937 rng(20261220);
	for (int n = 0; n < 200000; n++) {
		std::string text;
		size_t len = rng() % 11;
		for (size_t i = 0; i < len; i++)
			text += alphabet[rng() % alphabet.size()];
		ASSERT_EQ(strhextoint(text.c_str()), by_definition(text))
			<< '"' << text << '"';
	}
}

} // namespace

} // namespace strhextoint_test
