// SPDX-License-Identifier: GPL-2.0-or-later
// The line splitter and plural() that the commands share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facts.h"
#include "fake_etc.h"
#include "shared/text.h"
#include "temp_dir.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace text_test
{

using namespace tvcards;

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

namespace
{

// Text from files reaches a terminal as text: every control byte (C0, DEL
// and the C1 controls in their UTF-8 form) and every byte that is not part
// of UTF-8 is escaped, and nothing else is.
TEST(Text, PrintableEscapesControlsAndBytesThatAreNotUtf8)
{
	const struct {
		std::string in, out;
	} cases[] = {
		{ "plain ASCII, with \\ and \"",
		  "plain ASCII, with \\ and \"" },
		{ "a\nb\tc\rd", "a\\x0ab\\x09c\\x0dd" },
		{ "\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f" },
		{ "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xba",
		  "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x93\xba" },
		{ "\xc2\x9b"
		  "31m",
		  "\\xc2\\x9b31m" }, // CSI as C1
		{ "\xff\xfe", "\\xff\\xfe" },
		{ "\xc3", "\\xc3" }, // cut short
		{ "\xc0\xaf", "\\xc0\\xaf" }, // overlong /
		{ "\xed\xa0\x80", "\\xed\\xa0\\x80" }, // a surrogate
		{ "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80" }, // past U+10FFFF
	};

	for (const auto &c : cases) {
		EXPECT_EQ(printable(c.in), c.out);
		EXPECT_EQ(printable(c.out), c.out) << "escaping twice";
	}
	EXPECT_EQ(utf8_text("a\n\x1b\xff"), "a\n\x1b\\xff");
}

// A shell word names exactly the bytes it was made from, whatever they are,
// and holds no byte that printable would escape: bash, given it, gives the
// bytes back.
TEST(Text, ShellWordGivesItsBytesBackToBash)
{
	const std::string words[] = {
		"/sys/bus/pci/drivers/saa7134/unbind",
		"",
		"it's",
		"x;touch pwned",
		"$(id)`id`${HOME}",
		"a\nb",
		"\x1b]0;title\x07",
		"\xff\xfe name",
		"back\\slash and 'quote'",
		"-n",
		"*?[a]",
		// Plain but for one "$", which bash would expand.
		"$HOME",
		"card$1",
		"tuner=5$",
		"~root",
	};

	for (const std::string &w : words) {
		const std::string q = shell_word(w);
		EXPECT_EQ(printable(q), q) << q;
		ToolResult r = run_program({ "bash", "-c", "printf %s " + q });
		EXPECT_EQ(r.status, 0) << q;
		EXPECT_EQ(r.out, w) << q;
	}
	EXPECT_EQ(shell_word(TVDETECT_START_SCRIPT), TVDETECT_START_SCRIPT);
	EXPECT_EQ(shell_word("it's"), "'it'\\''s'");
}

} // namespace

namespace
{

// A name from the command line or a file reaches the terminal as text in
// every message, and in explain's text.
TEST(Text, MessagesAndExplainArePrintable)
{
	ToolResult r = run_tool({ "dump", "/nonexistent/\x1b[2J\xff" });
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "tvcards: /nonexistent/\\x1b[2J\\xff: No such file "
			 "or directory\n");

	TempDir tmp;
	const std::string root = tmp.path() + "/\x1b]0;x\x07";
	write_file(root + TVDETECT_HWCONF, "");
	ToolResult e = run_tool({ "explain", "--root", root });
	EXPECT_EQ(e.out.find('\x1b'), std::string::npos) << e.out;
	EXPECT_NE(
		e.out.find(tmp.path() + "/\\x1b]0;x\\x07" TVDETECT_HWCONF_DIR),
		std::string::npos)
		<< e.out;
}

} // namespace

} // namespace text_test
