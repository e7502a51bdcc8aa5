// SPDX-License-Identifier: GPL-2.0-or-later
// The default card tables. The build's recipe, run on the import fixture,
// writes the tables of the fixture's expected listing. The tables the build
// made from the kept alias list and the system's pci.ids hold every alias of
// that list and only chips it binds, pass check, and the real tvdetect, in
// a private /etc, routes every board they hold (and every other board of
// their chips) to their family's start script and the chips of other
// drivers to none.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "facts.h"
#include "fake_etc.h"
#include "fixture.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace default_tables_test
{

namespace
{

const char *const table_names[] = { TVDETECT_FAMILY0_TABLE,
				    TVDETECT_FAMILY1_TABLE,
				    TVDETECT_FAMILY2_TABLE };
const char *const scripts[] = { "\n" TVDETECT_FAMILY0_COMMAND "\n",
				"\n" TVDETECT_FAMILY1_COMMAND "\n",
				"\n" TVDETECT_FAMILY2_COMMAND "\n" };

// A record's identifiers as a listing shows them: "1131:7133" and
// "1043:4843", or "*" for no sub-identifiers.
using ListedIds = std::pair<std::string, std::string>;

// The identifiers of every record of a listing, in its order.
std::vector<ListedIds> listed_ids(const std::string &listing)
{
	std::vector<ListedIds> ids;
	std::istringstream in(listing);

	for (std::string line; std::getline(in, line);) {
		std::istringstream fields(line);
		ListedIds i;
		if (isxdigit((unsigned char)line[0]) &&
		    fields >> i.first >> i.second)
			ids.push_back(i);
	}
	return ids;
}

std::string default_table(const char *name)
{
	return std::string(TVCARDS_DEFAULT_TABLES) + "/" + name;
}

// The listing of the table the build made.
std::string dump_default(const char *name)
{
	ToolResult r = run_tool({ "dump", default_table(name) });
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

TEST(DefaultTables, RecipeOnTheFixture)
{
	TempDir out;
	const std::string tool = TVCARDS_BIN;
	ToolResult r = run_program({ TVCARDS_CMAKE, "-DTVCARDS=" + tool,
				     "-DMODULES_ALIAS=modules.alias",
				     "-DPCI_IDS=pci.ids", "-DOUT=" + out.path(),
				     "-P", TVCARDS_DEFAULT_TABLES_RECIPE },
				   "", -1, TVCARDS_IMPORT_FIXTURES);
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.out + r.err, "");
	const std::string listing = import_fixture_listing();
	for (const char *t : table_names) {
		ToolResult dump = run_program({ TVCARDS_BIN, "dump", t }, "",
					      -1, out.path());
		EXPECT_EQ(dump.status, 0) << t << ": " << dump.err;
		EXPECT_EQ(dump.out, listing_section(listing, t)) << t;
	}
}

// Each table holds a record of every alias of the kept list for its
// driver, and no chip that none of them binds.
TEST(DefaultTables, HoldTheKeptAliases)
{
	TempDir tmp;
	// A pci.ids that lists no board: the records are the aliases'.
	write_file(tmp / "pci.ids", "ffff  Nobody\n");
	ToolResult aliases = run_tool({ "import", "-m", TVCARDS_ALIAS_DATA,
					"-p", tmp / "pci.ids", "--listing" });
	ASSERT_EQ(aliases.status, 0) << aliases.err;
	for (const char *t : table_names) {
		std::set<ListedIds> have;
		std::set<std::string> chips;
		for (const ListedIds &i : listed_ids(dump_default(t)))
			have.insert(i);
		std::vector<ListedIds> want =
			listed_ids(listing_section(aliases.out, t));
		EXPECT_FALSE(want.empty()) << t;
		for (const ListedIds &i : want) {
			EXPECT_EQ(have.count(i), 1u)
				<< t << " lacks " << i.first << " " << i.second;
			chips.insert(i.first);
		}
		for (const ListedIds &i : have)
			EXPECT_EQ(chips.count(i.first), 1u)
				<< t << " holds " << i.first << " " << i.second
				<< ", a chip no alias binds";
	}
}

// What the build made passes check.
TEST(DefaultTables, PassCheck)
{
	std::vector<std::string> args = { "check" };
	std::string want;
	for (const char *t : table_names) {
		args.push_back(default_table(t));
		want += default_table(t) + ": ok, " +
			std::to_string(listed_ids(dump_default(t)).size()) +
			" records\n";
	}
	ToolResult r = run_tool(args);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, want);
	EXPECT_EQ(r.err, "");
}

struct Board {
	Card card;
	int family; // -1: no start script
};

int32_t hex_of(const std::string &text)
{
	return (int32_t)std::stoul(text, nullptr, 16);
}

// Every board of the tables the build made, a board nobody lists and a
// function without subsystem for each of their chips, and chips of other
// drivers, with a board and without.
std::vector<Board> boards_to_route()
{
	std::vector<Board> boards;
	std::map<ListedIds, int> family_of;
	std::map<std::string, int> chips;

	for (int f = 0; f < 3; f++)
		for (const ListedIds &i :
		     listed_ids(dump_default(table_names[f]))) {
			EXPECT_EQ(family_of.count(i), 0u)
				<< i.first << " " << i.second << " in two "
				<< "tables";
			family_of[i] = f;
			chips[i.first] = f;
		}
	for (const auto &b : family_of) {
		const std::string &chip = b.first.first, &sub = b.first.second;
		Card c = { hex_of(chip.substr(0, 4)), hex_of(chip.substr(5)), 0,
			   0, "" };
		if (sub != "*") {
			c.subvendor = hex_of(sub.substr(0, 4));
			c.subdevice = hex_of(sub.substr(5));
		}
		boards.push_back({ c, b.second });
	}
	for (const auto &chip : chips) {
		int32_t sd = 0xfff0;
		char sub[16];
		do
			snprintf(sub, sizeof(sub), "fff0:%04x", (unsigned)sd++);
		while (family_of.count({ chip.first, sub }));
		boards.push_back(
			{ { hex_of(chip.first.substr(0, 4)),
			    hex_of(chip.first.substr(5)), 0xfff0, sd - 1, "" },
			  chip.second });
		boards.push_back({ { hex_of(chip.first.substr(0, 4)),
				     hex_of(chip.first.substr(5)), 0, 0, "" },
				   chip.second });
	}
	// The Bt878's audio function, a SAA7146 and the cx88 and cx23885
	// chips of other drivers.
	for (std::pair<int32_t, int32_t> other :
	     { std::make_pair(0x109e, 0x0878), std::make_pair(0x1131, 0x7146),
	       std::make_pair(0x14f1, 0x8802),
	       std::make_pair(0x14f1, 0x8852) }) {
		boards.push_back(
			{ { other.first, other.second, 0, 0, "" }, -1 });
		boards.push_back(
			{ { other.first, other.second, 0x0070, 0x13eb, "" },
			  -1 });
	}
	return boards;
}

TEST(DefaultTables, RouteEveryBoardOfTheBoundChips)
{
	REQUIRE_NAMESPACES();
	const std::vector<Board> boards = boards_to_route();
	EtcTree etc = { { in_etc(TVDETECT_START_SCRIPT_DIR), "",
			  EtcEntry::DIR },
			{ in_etc(TVDETECT_HWCONF_DIR), "", EtcEntry::DIR } };

	for (const char *t : table_names)
		etc.push_back(
			{ std::string(in_etc(TVDETECT_TABLE_DIR)) + "/" + t,
			  read_file(default_table(t)) });
	for (size_t i = 0; i < boards.size(); i++)
		etc.push_back({ "boards/" + std::to_string(i),
				desktop_hwconf_with(boards[i].card) });
	RunResult r =
		run_in_etc(etc, { "sh", TVCARDS_ROUTE_BOARDS, TVDETECT_BIN,
				  std::to_string(boards.size()) });
	ASSERT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");

	std::vector<std::string> got;
	std::istringstream out(r.out);
	for (std::string line; std::getline(out, line);)
		if (!line.empty() && line[0] == '=')
			got.emplace_back();
		else if (!got.empty())
			got.back() += line + "\n";
	ASSERT_EQ(got.size(), boards.size());
	for (size_t i = 0; i < boards.size(); i++) {
		const Card &c = boards[i].card;
		char ids[32];
		snprintf(ids, sizeof(ids), "%04x:%04x %04x:%04x", c.vendor,
			 c.device, c.subvendor, c.subdevice);
		EXPECT_EQ(got[i],
			  boards[i].family < 0 ? "" : scripts[boards[i].family])
			<< ids;
	}
	printf("routed %zu boards\n", boards.size());
}

} // namespace

} // namespace default_tables_test
