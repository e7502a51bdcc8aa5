// SPDX-License-Identifier: GPL-2.0-or-later
// The line splitter and plural() that the commands share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

namespace
{

std::vector<std::string> lines_of(const std::string &text)
{
	LineSplitter lines(text);
	std::vector<std::string> got;
	std::string line;

	while (lines.next(line)) {
		got.push_back(line);
		EXPECT_EQ(lines.number(), (int)got.size());
	}
	EXPECT_FALSE(lines.next(line));
	return got;
}

TEST(Text, LinesWithAndWithoutTheLastLineFeed)
{
	using Lines = std::vector<std::string>;
	const struct {
		std::string text;
		Lines lines;
	} cases[] = {
		{ "", {} },
		{ "\n", { "" } },
		{ "a", { "a" } },
		{ "a\n", { "a" } },
		{ "a\nb", { "a", "b" } },
		{ "a\n\nb\n", { "a", "", "b" } },
		{ "a\r\n", { "a\r" } },
		{ std::string("a\0b\nc", 5), { std::string("a\0b", 3), "c" } },
	};
	for (const auto &c : cases)
		EXPECT_EQ(lines_of(c.text), c.lines)
			<< testing::PrintToString(c.text);
}

TEST(Text, Plural)
{
	EXPECT_EQ(plural(0, "record"), "0 records");
	EXPECT_EQ(plural(1, "record"), "1 record");
	EXPECT_EQ(plural(2, "record"), "2 records");
	EXPECT_EQ(plural(1, "entry", "entries"), "1 entry");
	EXPECT_EQ(plural(12, "entry", "entries"), "12 entries");
}

} // namespace
