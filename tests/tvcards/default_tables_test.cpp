// SPDX-License-Identifier: GPL-2.0-or-later
// The default card tables that the build makes, run through the real
// tvdetect in a private /etc: every board that pci.ids lists under a chip
// the three drivers bind, and every such chip with a board nobody lists or
// with no subsystem at all, gets its family's start script; chips of other
// drivers get none. The chips and boards are read here from the kept alias
// list and pci.ids with a reader of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

#include "fake_etc.h"
#include "fixture.h"
#include "table.h"
#include "tool.h"

namespace
{

const char *const table_names[] = { "bttdata", "cx88data", "saa7134data" };
const char *const scripts[] = { "\nmodprobe bttv\n", "\nmodprobe cx8800\n",
				"\nmodprobe saa7134\n" };

using Ids = std::tuple<int32_t, int32_t, int32_t, int32_t>;

std::vector<std::string> lines(const std::string &text)
{
	std::vector<std::string> out;
	size_t start = 0, end;

	for (; start < text.size(); start = end + 1) {
		end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		out.push_back(text.substr(start, end - start));
	}
	return out;
}

// Four hexadecimal digits at POS of L.
bool hex4_at(const std::string &l, size_t pos, int32_t &v)
{
	if (l.size() < pos + 4)
		return false;
	for (size_t i = pos; i < pos + 4; i++)
		if (!isxdigit((unsigned char)l[i]))
			return false;
	v = (int32_t)std::stoul(l.substr(pos, 4), nullptr, 16);
	return true;
}

// Moves POS past the text LIT when L has it there.
bool take(const std::string &l, size_t &pos, const char *lit)
{
	size_t n = strlen(lit);

	if (l.compare(pos, n, lit) != 0)
		return false;
	pos += n;
	return true;
}

// Four digits after "0000" (a sub-identifier may also be "*").
bool take_id(const std::string &l, size_t &pos, int32_t &v, bool star)
{
	if (star && take(l, pos, "*")) {
		v = 0;
		return true;
	}
	if (!take(l, pos, "0000") || !hex4_at(l, pos, v))
		return false;
	pos += 4;
	return true;
}

// Chip (vendor and device) to family, and the identifiers of every alias
// by family (0 for *).
void bound_chips(std::map<std::pair<int32_t, int32_t>, int> &chips,
		 std::set<Ids> (&aliases)[3])
{
	static const char *const modules[] = { "bttv", "cx8800", "saa7134" };

	for (const std::string &l : lines(read_file(TVCARDS_ALIAS_DATA))) {
		int32_t v, d, sv, sd;
		size_t pos = 0;

		if (!take(l, pos, "alias pci:v") ||
		    !take_id(l, pos, v, false) || !take(l, pos, "d") ||
		    !take_id(l, pos, d, false) || !take(l, pos, "sv") ||
		    !take_id(l, pos, sv, true) || !take(l, pos, "sd") ||
		    !take_id(l, pos, sd, true) || !take(l, pos, "bc*sc*i* "))
			continue;
		for (int f = 0; f < 3; f++)
			if (l.substr(pos) == modules[f]) {
				chips[{ v, d }] = f;
				aliases[f].insert({ v, d, sv, sd });
			}
	}
}

// Every board pci.ids lists, by chip.
std::map<std::pair<int32_t, int32_t>, std::set<std::pair<int32_t, int32_t>>>
listed_boards()
{
	std::map<std::pair<int32_t, int32_t>,
		 std::set<std::pair<int32_t, int32_t>>>
		out;
	int32_t v = 0, d = 0, sv, sd;

	for (const std::string &l : lines(read_file(TVCARDS_PCI_IDS))) {
		size_t tabs = l.find_first_not_of('\t');
		if (l.rfind("C ", 0) == 0)
			break;
		if (tabs == std::string::npos || l[tabs] == '#')
			continue;
		if (tabs == 0 &&
		    !(hex4_at(l, 0, v) && l.compare(4, 2, "  ") == 0))
			v = -1;
		if (tabs == 1 &&
		    !(hex4_at(l, 1, d) && l.compare(5, 2, "  ") == 0))
			d = -1;
		if (tabs == 2 && hex4_at(l, 2, sv) && l[6] == ' ' &&
		    hex4_at(l, 7, sd) && l.compare(11, 2, "  ") == 0 &&
		    v >= 0 && d >= 0)
			out[{ v, d }].insert({ sv, sd });
		if (tabs == 0)
			d = -1;
	}
	return out;
}

struct Board {
	Card card;
	int family; // -1: no start script
};

// Runs tvdetect once per board, all in one private /etc: each run gets a
// desktop's hwconf with the board added and a fresh /etc/rc.d.
std::vector<std::string> run_boards(const std::vector<Board> &boards)
{
	EtcTree etc = { { "rc.d", "", EtcEntry::DIR } };
	std::vector<std::string> got;

	for (const char *t : table_names)
		etc.push_back({ std::string("recovery/") + t,
				read_file(std::string(TVCARDS_DEFAULT_TABLES) +
					  "/" + t) });
	for (size_t i = 0; i < boards.size(); i++)
		etc.push_back({ "boards/" + std::to_string(i),
				desktop_hwconf_with(boards[i].card) });
	std::string loop =
		"for i in $(seq 0 $(($1 - 1))); do "
		"cp /etc/boards/$i /etc/sysconfig/hwconf && rm -f "
		"/etc/rc.d/tv.sh && { \"$0\" >/dev/null 2>&1; test $? = 1; } "
		"|| "
		"exit 1; printf '=%s\\n' $i; if [ -e /etc/rc.d/tv.sh ]; then "
		"cat /etc/rc.d/tv.sh; fi; done";
	etc.push_back({ "sysconfig", "", EtcEntry::DIR });
	RunResult r = run_in_etc(etc, { "sh", "-c", loop, TVDETECT_BIN,
					std::to_string(boards.size()) });
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_EQ(r.err, "");
	for (const std::string &l : lines(r.out)) {
		if (!l.empty() && l[0] == '=')
			got.emplace_back();
		else if (!got.empty())
			got.back() += l + "\n";
	}
	return got;
}

std::set<Ids> records_of(const char *table)
{
	CardTable t;
	std::set<Ids> ids;

	EXPECT_TRUE(split_table(
		read_file(std::string(TVCARDS_DEFAULT_TABLES) + "/" + table),
		t));
	EXPECT_EQ(t.head.infonum, (int32_t)t.records.size()) << table;
	EXPECT_EQ(t.trailing, "") << table;
	for (const TVSETFILEINFO &r : t.records)
		ids.insert({ r.vendor, r.device, r.subvendor, r.subdevice });
	EXPECT_EQ(ids.size(), t.records.size()) << table << " has duplicates";
	return ids;
}

// A sub-identifier pair with one half 0 compares nothing: the tables hold
// it as *, both halves 0.
Ids comparable(int32_t v, int32_t d, int32_t sv, int32_t sd)
{
	if (sv == 0 || sd == 0)
		sv = sd = 0;
	return { v, d, sv, sd };
}

// Each table holds the driver's aliases and the boards pci.ids lists
// under the chips they bind, and nothing else.
TEST(DefaultTables, HoldTheAliasesAndTheListedBoards)
{
	std::map<std::pair<int32_t, int32_t>, int> chips;
	std::set<Ids> aliases[3], want[3];
	size_t halves = 0;

	bound_chips(chips, aliases);
	ASSERT_FALSE(chips.empty());
	for (int f = 0; f < 3; f++)
		for (const Ids &a : aliases[f])
			want[f].insert(
				comparable(std::get<0>(a), std::get<1>(a),
					   std::get<2>(a), std::get<3>(a)));
	auto listed = listed_boards();
	for (const auto &chip : chips)
		for (const auto &b : listed[chip.first]) {
			want[chip.second].insert(comparable(chip.first.first,
							    chip.first.second,
							    b.first, b.second));
			halves += (b.first == 0) != (b.second == 0);
		}
	for (int f = 0; f < 3; f++) {
		EXPECT_EQ(records_of(table_names[f]), want[f])
			<< table_names[f];
		for (const Ids &a : aliases[f])
			halves +=
				(std::get<2>(a) == 0) != (std::get<3>(a) == 0);
	}
	// The kept aliases and pci.ids do hold half pairs.
	EXPECT_GT(halves, 0u);
}

// What the build made passes check, half pairs and all.
TEST(DefaultTables, PassCheck)
{
	std::vector<std::string> args = { "check" };
	std::string want;
	for (const char *t : table_names) {
		const std::string path =
			std::string(TVCARDS_DEFAULT_TABLES) + "/" + t;
		CardTable table;
		ASSERT_TRUE(split_table(read_file(path), table)) << path;
		args.push_back(path);
		want += path + ": ok, " + std::to_string(table.records.size()) +
			" records\n";
	}
	ToolResult r = run_tool(args);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, want);
	EXPECT_EQ(r.err, "");
}

TEST(DefaultTables, RouteEveryBoardOfTheBoundChips)
{
	REQUIRE_NAMESPACES();
	std::map<std::pair<int32_t, int32_t>, int> chips;
	std::set<Ids> aliases[3];
	std::set<Ids> seen;
	std::vector<Board> boards;
	size_t real = 0;

	bound_chips(chips, aliases);
	ASSERT_FALSE(chips.empty());
	auto listed = listed_boards();
	// The boards the aliases name and those pci.ids lists.
	for (int f = 0; f < 3; f++)
		for (const Ids &a : aliases[f])
			if (std::get<2>(a) != 0 && std::get<3>(a) != 0)
				seen.insert(a);
	for (const auto &chip : chips)
		for (const auto &b : listed[chip.first])
			if (b.first != 0 && b.second != 0)
				seen.insert({ chip.first.first,
					      chip.first.second, b.first,
					      b.second });
	boards.reserve(seen.size());
	for (const Ids &b : seen)
		boards.push_back({ { std::get<0>(b), std::get<1>(b),
				     std::get<2>(b), std::get<3>(b), "" },
				   chips[{ std::get<0>(b), std::get<1>(b) }] });
	real = boards.size();
	for (const auto &chip : chips) {
		int32_t v = chip.first.first, d = chip.first.second;
		// A board nobody lists, and a function without subsystem.
		int32_t sd = 0xfff0;
		while (seen.count({ v, d, 0xfff0, sd }))
			sd++;
		boards.push_back({ { v, d, 0xfff0, sd, "" }, chip.second });
		boards.push_back({ { v, d, 0, 0, "" }, chip.second });
	}
	// Chips of other drivers, with the boards pci.ids lists and without.
	for (std::pair<int32_t, int32_t> other :
	     { std::make_pair(0x1131, 0x7146), std::make_pair(0x14f1, 0x8852),
	       std::make_pair(0x109e, 0x0878),
	       std::make_pair(0x14f1, 0x8802) }) {
		boards.push_back(
			{ { other.first, other.second, 0, 0, "" }, -1 });
		for (const auto &b : listed[other])
			boards.push_back({ { other.first, other.second, b.first,
					     b.second, "" },
					   -1 });
	}

	std::vector<std::string> got = run_boards(boards);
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
	RecordProperty("real_boards_routed", (int)real);
	printf("routed %zu real boards, %zu cases in all\n", real,
	       boards.size());
}

// The subsystem vendor's and the board's names as pci.ids gives them.
std::string board_name(int32_t v, int32_t d, int32_t sv, int32_t sd)
{
	char chip[16], sub[16], subvendor[8];
	std::string vendor_name, name;
	bool in_chip = false;

	snprintf(chip, sizeof(chip), "\t%04x  ", (unsigned)d);
	snprintf(sub, sizeof(sub), "\t\t%04x %04x  ", (unsigned)sv,
		 (unsigned)sd);
	snprintf(subvendor, sizeof(subvendor), "%04x  ", (unsigned)sv);
	for (const std::string &l : lines(read_file(TVCARDS_PCI_IDS))) {
		if (l.rfind(subvendor, 0) == 0)
			vendor_name = l.substr(6);
		if (l[0] != '\t') {
			char own[8];
			snprintf(own, sizeof(own), "%04x  ", (unsigned)v);
			in_chip = l.rfind(own, 0) == 0 ? in_chip : false;
		} else if (l[1] != '\t') {
			in_chip = l.rfind(chip, 0) == 0;
		} else if (in_chip && l.rfind(sub, 0) == 0) {
			name = l.substr(13);
		}
	}
	return vendor_name + " " + name;
}

// explain on the sample system with the default tables: the board is named
// as pci.ids names it.
TEST(DefaultTables, ExplainNamesTheBoard)
{
	TempDir tmp;
	const std::string &root = tmp.path();
	CardTable t;
	size_t n = 0;

	lay_out({ { "sysconfig/hwconf", read_file(TVCARDS_SAMPLE_HWCONF) } },
		root);
	mkdir((root + "/etc/recovery").c_str(), 0755);
	for (const char *table : table_names)
		write_file(root + "/etc/recovery/" + table,
			   read_file(std::string(TVCARDS_DEFAULT_TABLES) + "/" +
				     table));
	ASSERT_TRUE(
		split_table(read_file(root + "/etc/recovery/saa7134data"), t));
	while (n < t.records.size() && !(t.records[n].device == 0x7133 &&
					 t.records[n].subvendor == 0x1043 &&
					 t.records[n].subdevice == 0x4843))
		n++;
	ASSERT_LT(n, t.records.size());
	std::string name = TVCARDS_TEST_LIBPCI
				   ? board_name(0x1131, 0x7133, 0x1043, 0x4843)
				   : "";
	ToolResult r = run_tool({ "explain", "--root", root });
	EXPECT_EQ(r.status, 0);
	EXPECT_NE(r.out.find("  record " + std::to_string(n + 1) + " \"" +
			     name +
			     "\" 1131:7133 1043:4843 matches entry 7 (line "
			     "97): all four identifiers equal\n"),
		  std::string::npos)
		<< name << "\n"
		<< r.out;
	EXPECT_NE(r.out.find("tvdetect picks family 2 (saa7134)"),
		  std::string::npos);
}

} // namespace
