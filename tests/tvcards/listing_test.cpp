// SPDX-License-Identifier: GPL-2.0-or-later
// The card listing: what build accepts and refuses, and dump and build
// undoing each other for any table.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <cstring>
#include <dirent.h>
#include <random>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "model/listing.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace listing_test
{

using namespace tvcards;

namespace
{

// One listing that parsing must refuse, with the error it must give.
struct BadListing {
	// Becomes the last part of the test's name, so it must be unique and hold only letters, digits
	// and underscores, as gtest requires.
	const char *what;
	std::string text;
	// The line the error must carry, counted from 1; 0 where the listing as a whole is refused, as
	// when it holds no card.
	int line;
	// Looked for anywhere in the error's message, so a case may give just a part of it.
	std::string message;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of BadListing;
// without it a failing case is shown as the raw bytes of the struct.
void PrintTo(const BadListing &c, std::ostream *os)
{
	*os << c.what;
}

// The length cases go one byte past the limit: 65 for 64, 25 for 24, 129 for 128. In
// escape_counts_once, 23 letters and two \x escapes make 25 bytes, though they take 31 characters
// in the listing: the limit is on the bytes stored. 4294967296 is 2^32, the first number too big
// for 32 bits.
const BadListing bad_listings[] = {
	{ "bad_hex_digit", "109e:036e \"A\"\n109g:036e \"B\"\n", 2,
	  "malformed identifier '109g:036e'" },
	{ "no_device", "# comment\n\n109e \"A\"\n", 3,
	  "malformed identifier '109e'" },
	{ "nine_digits", "123456789:0001 \"A\"\n", 1,
	  "malformed identifier '123456789:0001'" },
	{ "bad_sub", "109e:036e 0070:13ex \"A\"\n", 1,
	  "malformed sub-identifier '0070:13ex'" },
	{ "no_name", "109e:036e 0070:13eb\n", 1, "missing card name" },
	{ "unknown_field", "109e:036e * \"A\" driver=bttv\n", 1,
	  "unknown field 'driver'" },
	{ "field_twice", "109e:036e * A drivername=a drivername=b\n", 1,
	  "drivername given twice" },
	{ "name_too_long", "109e:036e * \"" + std::string(65, 'n') + "\"\n", 1,
	  "card name is 65 bytes, longer than its 64" },
	{ "driver_too_long",
	  "\n109e:036e * A drivername=" + std::string(25, 'd') + "\n", 2,
	  "drivername is 25 bytes, longer than its 24" },
	{ "desc_too_long",
	  "109e:036e * A desc=\"" + std::string(129, 'x') + "\"\n", 1,
	  "desc is 129 bytes, longer than its 128" },
	{ "escape_counts_once",
	  "109e:036e * A serial=\"" + std::string(23, 's') + "\\x00\\x01\"\n",
	  1, "serial is 25 bytes, longer than its 24" },
	{ "unterminated", "109e:036e * \"Hauppauge\n", 1,
	  "unterminated string" },
	{ "unknown_escape", "109e:036e * \"a\\qb\"\n", 1,
	  "unknown escape \\q" },
	{ "short_hex_escape", "109e:036e * \"a\\x4\"\n", 1,
	  "\\x needs two hexadecimal digits" },
	{ "bad_number", "109e:036e * A sign=abc\n", 1,
	  "sign: not a 32-bit number 'abc'" },
	{ "number_too_big", "109e:036e * A pcitype=4294967296\n", 1,
	  "pcitype: not a 32-bit number '4294967296'" },
	{ "extra_word", "109e:036e * Hauppauge WinTV\n", 1,
	  "unexpected 'WinTV' after the card name" },
	{ "directive_twice", "@count 1\n@count 2\n", 2, "@count given twice" },
	{ "unknown_directive", "@bogus 1\n", 1, "unknown directive '@bogus'" },
	{ "info_too_long", "@info \"" + std::string(65, 'i') + "\"\n", 1,
	  "@info is 65 bytes, longer than its 64" },
	{ "empty", "", 0, "holds no card (\"@count 0\" makes an empty table)" },
	{ "comments_only", "# cards\n\n  # none yet\n", 0, "holds no card" },
	// A byte order mark at the start is passed over, and is no card.
	{ "byte_order_mark_only", "\xef\xbb\xbf", 0, "holds no card" },
	{ "byte_order_mark_and_comment", "\xef\xbb\xbf# cards\n", 0,
	  "holds no card" },
	// Anywhere else it is what it is.
	{ "byte_order_mark_on_line_2",
	  "109e:036e * A\n\xef\xbb\xbf"
	  "109e:0350 * B\n",
	  2,
	  "malformed identifier '\xef\xbb\xbf"
	  "109e:0350'" },
};

// Holds no state; it ties the parameter type to the suite, and each test run gets one BadListing.
class ListingErrors : public testing::TestWithParam<BadListing>
{
};

TEST_P(ListingErrors, NamesTheLine)
{
	const BadListing &c = GetParam();
	CardTable table;
	// The text is passed in directly, and the name serves just to be reported back in the error.
	const Error err = parse_listing("cards.list", c.text, table);

	// An Error tests true when it holds a failure. Stopping here when the listing was accepted
	// keeps the checks below from reading an empty error.
	ASSERT_TRUE(err);
	EXPECT_EQ(err.file, "cards.list");
	EXPECT_EQ(err.line, c.line);
	EXPECT_NE(err.message.find(c.message), std::string::npos)
		<< err.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, ListingErrors, testing::ValuesIn(bad_listings),
			 [](const testing::TestParamInfo<BadListing> &info) {
				 // Replaces gtest's numbering, so a failure reads as
				 // Cases/ListingErrors.NamesTheLine/bad_hex_digit and survives a reordering of the
				 // table.
				 return std::string(info.param.what);
			 });

TEST(Listing, EveryFieldLandsInItsRecordField)
{
	// Identifiers are hexadecimal without a prefix, while pcitype=0x10 needs its 0x and must come
	// out as 16. The desc value has escaped quotes inside a quoted string, and the note after #
	// must not be taken for a field.
	const std::string text =
		"109e:036e 0070:13eb \"Hauppauge WinTV\" drivername=bttv "
		"tvstandard=\"PAL BG\" desc=\"Bt878 \\\"WinTV\\\"\" "
		"serial=S-1 sign=7 detached=-1 pcitype=0x10 # trailing note\n";
	CardTable table;
	const Error err = parse_listing("cards.list", text, table);

	ASSERT_FALSE(err) << err.text();
	ASSERT_EQ(table.records.size(), 1u);
	// The listing has no @count, so the count in the head has to come from its one card.
	EXPECT_EQ(table.head.infonum, 1);
	const TVSETFILEINFO &r = table.records[0];
	EXPECT_EQ(r.vendor, 0x109e);
	EXPECT_EQ(r.device, 0x036e);
	EXPECT_EQ(r.subvendor, 0x0070);
	EXPECT_EQ(r.subdevice, 0x13eb);
	EXPECT_STREQ(r.cardname, "Hauppauge WinTV");
	EXPECT_STREQ(r.drivername, "bttv");
	EXPECT_STREQ(r.tvstandard, "PAL BG");
	EXPECT_STREQ(r.desc, "Bt878 \"WinTV\"");
	EXPECT_STREQ(r.serial, "S-1");
	EXPECT_EQ(r.sign, 7);
	EXPECT_EQ(r.detached, -1);
	EXPECT_EQ(r.pcitype, 16);
}

// A listing saved by an editor that starts it with a UTF-8 byte order mark
// builds the table it would without one.
TEST(Listing, AByteOrderMarkAtTheStartIsPassedOver)
{
	const std::string text = "109e:036e 0070:13eb \"Hauppauge WinTV\"\n"
				 "109e:0350 * \"Bt848\"\n";
	ToolResult plain = run_tool({ "build", "-", "-o", "-" }, text);
	// The mark goes before the first identifier with nothing between them, so if it were kept it
	// would spoil that identifier.
	ToolResult marked =
		run_tool({ "build", "-", "-o", "-" }, "\xef\xbb\xbf" + text);
	ASSERT_EQ(plain.status, 0) << plain.err;
	EXPECT_EQ(marked.status, 0);
	EXPECT_EQ(marked.err, "");
	EXPECT_EQ(marked.out, plain.out);
	// Comparing with a table made without the tool as well keeps the test from passing when both
	// builds are wrong in the same way.
	EXPECT_EQ(marked.out,
		  card_table({ { 0x109e, 0x036e, 0x0070, 0x13eb,
				 "Hauppauge WinTV" },
			       { 0x109e, 0x0350, 0, 0, "Bt848" } }));
}

// A card line and the sub-identifiers its record must hold, where 0 stands for a half that is * or
// not given.
struct SubIds {
	const char *text;
	int32_t subvendor, subdevice;
};

TEST(Listing, SubIdentifiersGivenOrNot)
{
	// None of the texts ends in a newline, so these cases also cover a last line without one.
	const SubIds cases[] = {
		{ "109e:036e \"A\"", 0, 0 },
		{ "109e:036e * \"A\"", 0, 0 },
		{ "109e:036e 0070:* \"A\"", 0x70, 0 },
		{ "109e:036e *:13eb \"A\"", 0, 0x13eb },
		{ "109e:036e 0070:13EB \"A\"", 0x70, 0x13eb },
	};
	for (const SubIds &c : cases) {
		CardTable table;
		// The parse happens inside the assertion, which must stay an ASSERT: records[0] below
		// exists only if it succeeded.
		ASSERT_FALSE(parse_listing("cards.list", c.text, table))
			<< c.text;
		EXPECT_EQ(table.records[0].subvendor, c.subvendor) << c.text;
		EXPECT_EQ(table.records[0].subdevice, c.subdevice) << c.text;
	}
}

// Tables that no listing of this tool wrote: every way a table can hold
// bytes that a plain listing would lose.
std::vector<std::pair<std::string, std::string>> odd_tables()
{
	std::vector<std::pair<std::string, std::string>> tables;
	TVSETFILEINFO rec;

	std::string t = card_table({ dev::bt878_wintv, dev::saa7133_asus });
	// The table starts with a 4-byte count and 64 bytes of info, so this fills the info to its
	// last byte and the first record begins at 68.
	memset(t.data() + 4, 'A', 64); // info without a zero byte
	t[68 + 4] = '\0';
	t[68 + 5] = 'x'; // a name hidden behind a zero byte
	tables.push_back({ "hidden_and_unterminated", t });

	// The struct is copied out as raw bytes below, so what is not set here has to be zero for the
	// table to be the same on each run.
	memset(&rec, 0, sizeof(rec));
	// Fills the field to its end, leaving no room for a terminator.
	memset(rec.cardname, 'N', sizeof(rec.cardname));
	// The literal is split because \0 followed by 1 would be read as the single octal escape \01.
	// The array has 13 bytes, counting the zero the compiler adds, and the 1 lies behind a zero
	// byte where a C string read would miss it.
	const char odd[] = "q\"\\\n\t\r\x01\x7f\x80\xff\0"
			   "1";
	memcpy(rec.desc, odd, sizeof(odd));
	memcpy(rec.drivername, "\xe4\xb8\xad", 3);
	// Negative identifiers have to come back from their 32-bit pattern: -1 is listed as ffffffff.
	rec.vendor = -1;
	rec.device = (int32_t)0x80000000;
	rec.sign = -5;
	rec.pcitype = INT32_MAX;
	// The head counts one record but card_table is given none; the record built by hand follows as
	// its bytes.
	t = card_table({}, 1) +
	    std::string(reinterpret_cast<const char *>(&rec), sizeof(rec));
	tables.push_back({ "odd_text_bytes", t });

	// The second argument sets the count in the head apart from the records present: here 9 over a
	// single record.
	tables.push_back(
		{ "count_above_records", card_table({ dev::bt878_wintv }, 9) });
	tables.push_back(
		{ "count_below_records",
		  card_table({ dev::bt878_wintv, dev::cx23880_wintv }, 1) });
	tables.push_back(
		{ "count_negative", card_table({ dev::bt878_wintv }, -3) });
	tables.push_back({ "header_only", card_table({}, 0) });
	// The length 8 is needed because the text starts with a zero byte, which would otherwise end
	// it at once. Eight bytes are too few for a 332-byte record, so they must be kept as a tail.
	tables.push_back({ "trailing_bytes",
			   card_table({ dev::bt878_wintv }) +
				   std::string("\0\x01trail\xff", 8) });

	// The seed is fixed, and the standard defines the sequence of mt19937, so a failure can be
	// repeated.
	std::mt19937 rng(20261220);
	for (int n = 0; n < 4; n++) {
		// A head, n records and 50 * n bytes over: 68, 450, 832 and 1214 bytes. The count in the
		// head is random too, so it will hardly fit the records.
		std::string bytes(68 + 332 * (size_t)n + (size_t)n * 50, '\0');
		for (char &c : bytes)
			c = (char)(rng() & 0xff);
		tables.push_back({ "random_" + std::to_string(n), bytes });
	}
	return tables;
}

// Takes each table from bytes to records to listing text, then back through the parser to bytes.
// Comparing the joined bytes, not the fields, also covers the count, the bytes behind a terminator
// and the tail.
TEST(DumpBuild, ReproduceAnyTableByteForByte)
{
	for (const auto &[name, bytes] : odd_tables()) {
		CardTable table, back;
		ASSERT_TRUE(split_table(bytes, table)) << name;
		std::string listing = format_listing(table, name);
		const Error err = parse_listing(name, listing, back);
		ASSERT_FALSE(err) << err.text() << "\n" << listing;
		EXPECT_EQ(join_table(back), bytes) << name << "\n" << listing;
	}
}

TEST(DumpBuild, OddTextIsEscapedInTheListing)
{
	CardTable table;
	// Index 1 is odd_text_bytes, so the order in which odd_tables adds its first two tables
	// matters here.
	split_table(odd_tables()[1].second, table);
	std::string listing = format_listing(table, "odd");

	// \x takes exactly two digits, so \x001 reads back as a zero byte and then the character 1.
	EXPECT_NE(listing.find("desc=\"q\\\"\\\\\\n\\t\\r\\x01\\x7f\\x80\\xff"
			       "\\x001\""),
		  std::string::npos)
		<< listing;
	EXPECT_NE(listing.find("\"" + std::string(64, 'N') + "\""),
		  std::string::npos);
	EXPECT_NE(listing.find("ffffffff:80000000"), std::string::npos);
}

const char real_listing[] =
	"# Bt8xx cards, identifiers as in pci.ids\n"
	"109e:0350 *          \"Bt848 Video Capture\" drivername=bttv\n"
	"109e:036e 0070:13eb  \"Hauppauge WinTV\"     drivername=bttv "
	"tvstandard=PAL\n"
	"109e:036e 1461:0002  \"AVerMedia TVPhone98\" drivername=bttv\n"
	"\n"
	"14f1:8800 0070:3401  \"Hauppauge WinTV 34xxx models\" "
	"drivername=cx8800\n"
	"1131:7134 1131:*     \"Philips SAA7134 reference\" "
	"desc=\"SAA7134 TV card\" pcitype=1\n";

TEST(DumpBuild, RealListingThroughTheTool)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string listing = dir + "/cards.list", a = dir + "/a",
		    b = dir + "/b";
	write_file(listing, real_listing);

	ToolResult r = run_tool({ "build", listing, "-o", a });
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, "");
	// 68 + 5 * 332 = 1728 bytes: the comment and the blank line add nothing.
	EXPECT_EQ(read_file(a).size(), 68u + 5 * 332);

	ToolResult dump = run_tool({ "dump", a });
	ASSERT_EQ(dump.status, 0) << dump.err;
	// The dump puts single spaces where the listing had aligned columns, so the text may change on
	// the way; the tables built from both must not.
	EXPECT_NE(dump.out.find("109e:036e 0070:13eb \"Hauppauge WinTV\" "
				"drivername=bttv tvstandard=PAL\n"),
		  std::string::npos)
		<< dump.out;

	r = run_tool({ "build", "-", "-o", b }, dump.out);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(read_file(b), read_file(a));

	// The same build with its table on standard output, which must carry the table's bytes and
	// nothing else.
	r = run_tool({ "build", "-", "-o", "-" }, dump.out);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out, read_file(a));
}

// The names in a directory, without . and .., sorted because readdir gives them in no set order.
std::vector<std::string> dir_entries(const std::string &dir)
{
	std::vector<std::string> names;
	DIR *d = opendir(dir.c_str());
	while (struct dirent *e = readdir(d))
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	closedir(d);
	std::sort(names.begin(), names.end());
	return names;
}

TEST(Build, AnErrorLeavesTheOldTableAndNoTemporaryFile)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string listing = dir + "/cards.list",
		    table = dir + "/" TVDETECT_FAMILY0_TABLE;
	// The faulty line comes after five good cards, so the error is met when much of the table has
	// already been read.
	write_file(listing, std::string(real_listing) +
				    "109e:036e 0070:13eb \"X\" tvstd=PAL\n");
	const std::string old = card_table({ dev::bt878_wintv });
	write_file(table, old);

	ToolResult r = run_tool({ "build", listing, "-o", table });
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err, "tvcards: " + listing + ":8: unknown field 'tvstd'\n");
	EXPECT_EQ(read_file(table), old);
	// The entries are sorted by byte value, so the expected names must be in that order too. A
	// temporary file left behind would show up as a third.
	EXPECT_EQ(dir_entries(dir),
		  (std::vector<std::string>{ TVDETECT_FAMILY0_TABLE,
					     "cards.list" }));
}

TEST(Build, AnUnwritableDirectoryIsReported)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string listing = dir + "/cards.list";
	write_file(listing, real_listing);

	// The parent, dir/no, does not exist either, so nothing can be created beside the target.
	ToolResult r = run_tool({ "build", listing, "-o", dir + "/no/such" });
	EXPECT_EQ(r.status, 1);
	// The file named is never reached: what fails is the temporary
	// file beside it.
	EXPECT_NE(r.err.find("tvcards: " + dir +
			     "/no/such: cannot write: no temporary file can "
			     "be made in " +
			     dir + "/no: No such file or directory\n"),
		  std::string::npos)
		<< r.err;
}

// A listing of no card is refused, so that a failed dump piped into build
// does not wipe the table; "@count 0" makes an empty one on purpose.
TEST(Build, AListingOfNoCardWritesNothing)
{
	TempDir tmp;
	const std::string &dir = tmp.path();
	std::string table = dir + "/" TVDETECT_FAMILY0_TABLE;
	const std::string old = card_table({ dev::bt878_wintv });
	write_file(table, old);

	ToolResult r = run_tool({ "build", "-", "-o", table }, "");
	EXPECT_EQ(r.status, 1);
	// With no file to name, the message says (stdin), and it has no line number since the whole
	// listing is at fault.
	EXPECT_EQ(r.err, "tvcards: (stdin): holds no card (\"@count 0\" "
			 "makes an empty table)\n");
	EXPECT_EQ(read_file(table), old);
	EXPECT_EQ(dir_entries(dir),
		  (std::vector<std::string>{ TVDETECT_FAMILY0_TABLE }));

	r = run_tool({ "build", "-", "-o", table }, "# none\n@count 0\n");
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(read_file(table), card_table({}, 0));
	// And its dump builds back.
	r = run_tool({ "dump", table });
	EXPECT_EQ(r.status, 0);
	// The dump of an empty table must therefore say more than comments, or build would refuse it
	// as holding no card.
	ToolResult back = run_tool({ "build", "-", "-o", "-" }, r.out);
	EXPECT_EQ(back.status, 0) << back.err;
	EXPECT_EQ(back.out, card_table({}, 0));
}

// Half a sub-identifier pair is built as given, with a warning.
TEST(Build, HalfASubIdentifierPairIsWarnedAbout)
{
	ToolResult r = run_tool({ "build", "-", "-o", "-" },
				"109e:036e 0070:13eb \"A\"\n"
				"109e:036e 0070:* \"Any Hauppauge\"\n");
	EXPECT_EQ(r.status, 0);
	// The whole of standard error is compared, so the full pair in record 1 must bring no warning.
	// Records are counted from 1.
	EXPECT_EQ(r.err, "tvcards: (stdin): record 2 (109e:036e 0070:*): half "
			 "a sub-identifier pair, which compares nothing: it "
			 "matches every board of its chip, as * does\n");
	CardTable table;
	ASSERT_TRUE(split_table(r.out, table));
	ASSERT_EQ(table.records.size(), 2u);
	// The half that was given stays in the record; the warning does not turn it into a plain *.
	EXPECT_EQ(table.records[1].subvendor, 0x70);
}

} // namespace

} // namespace listing_test
