// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the two texts that tvcards update reads on every system:
// the input is taken both as a card listing and as a kernel alias list.
// Every listing accepted must survive build, dump and build byte for byte;
// every alias list accepted gives aliases a record can hold, and tables
// that survive the same round, with a record for each alias (half a
// sub-identifier pair taken as *).
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fuzz_support.h"
#include "model/import.h"
#include "model/listing.h"
#include "model/pcinames.h"
#include "model/table.h"

using namespace tvcards;

// The signature is libFuzzer's.
// NOLINTNEXTLINE(readability-non-const-parameter)
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	// Names would come from the host's pci.ids; numbers are the same
	// everywhere.
	pci_names_off();
	return 0;
}

static int lines_in(const std::string &text)
{
	int n = 0;

	for (char c : text)
		n += c == '\n';
	return n + (!text.empty() && text.back() != '\n');
}

// Build, dump, build: the same bytes, and the same listing.
static void check_round(const CardTable &table)
{
	const std::string bytes = join_table(table);
	CardTable split, again;

	FUZZ_CHECK(bytes.size() >= sizeof(TVSETFILEHEAD));
	FUZZ_CHECK(split_table(bytes, split));
	const std::string dumped = format_listing(split, "fuzz");
	FUZZ_CHECK(!parse_listing("fuzz", dumped, again));
	FUZZ_CHECK(join_table(again) == bytes);
	FUZZ_CHECK(format_listing(again, "fuzz") == dumped);
}

static void check_listing(const std::string &text)
{
	CardTable table;

	if (Error err = parse_listing("fuzz", text, table)) {
		// Line 0: the listing as a whole, which holds no card.
		FUZZ_CHECK(err.line >= 0 && err.line <= lines_in(text));
		FUZZ_CHECK(err.line > 0 || err.message.find("holds no card") !=
						   std::string::npos);
		FUZZ_CHECK(!err.message.empty());
		return;
	}
	check_round(table);
}

static bool pci_id(int32_t id, bool zero)
{
	return (zero || id != 0) && id >= 0 && id <= 0xffff;
}

static void check_aliases(const std::string &text)
{
	std::vector<Alias> aliases;
	std::set<std::tuple<int, int32_t, int32_t, int32_t, int32_t>> keys;
	CardTable tables[INFILE_NUM];
	size_t held[INFILE_NUM] = {};

	if (Error err = parse_aliases(text, aliases)) {
		// Line 0: the text as a whole, which holds no alias line.
		FUZZ_CHECK(err.line >= 0 && err.line <= lines_in(text));
		FUZZ_CHECK(err.line > 0 ||
			   err.message == "holds no alias line");
		FUZZ_CHECK(!err.message.empty());
		return;
	}
	for (const Alias &a : aliases) {
		FUZZ_CHECK(a.family >= 0 && a.family < INFILE_NUM);
		FUZZ_CHECK(pci_id(a.vendor, false) && pci_id(a.device, false));
		FUZZ_CHECK(pci_id(a.subvendor, true) &&
			   pci_id(a.subdevice, true));
		// Half a sub-identifier pair is made *.
		const bool both = a.subvendor != 0 && a.subdevice != 0;
		keys.insert(std::make_tuple(a.family, a.vendor, a.device,
					    both ? a.subvendor : 0,
					    both ? a.subdevice : 0));
	}
	for (const auto &k : keys)
		held[std::get<0>(k)]++;
	make_tables(aliases, PciIds(), "", "fuzz", tables);
	for (int f = 0; f < INFILE_NUM; f++) {
		FUZZ_CHECK(tables[f].records.size() == held[f]);
		FUZZ_CHECK(tables[f].head.infonum == (int32_t)held[f]);
		check_round(tables[f]);
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);

	check_listing(text);
	check_aliases(text);
	return 0;
}
