// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the hardware list reader: the input is the hardware
// configuration file. The reader's list, its count, what it prints, the
// groups and lines its iterator finds and the following match must all
// agree with the plain model in reference.cpp.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "checktv.h"
#include "detect_module.h"
#include "fuzz_support.h"
#include "reference.h"

// A small family table: a card given with all four identifiers, one given
// by vendor and device only, one with a single sub-identifier, and a record
// that is never usable.
static const RefIds table[] = {
	{ 0x109e, 0x036e, 0x0070, 0x13eb }, // Bt878, Hauppauge WinTV
	{ 0x14f1, 0x8800, 0, 0 }, // any CX23880
	{ 0x1131, 0x7134, 0x1131, 0 }, // SAA7134 reference design
	{ 0, 0x036e, 0x0070, 0x13eb },
};
static const size_t table_num = sizeof(table) / sizeof(table[0]);

// strhextoint must give what the plain strtod reading gives on any text.
static void check_strhextoint(const uint8_t *data, size_t size)
{
	char text[12];
	size_t len = size < sizeof(text) - 1 ? size : sizeof(text) - 1;

	memcpy(text, data, len);
	text[len] = '\0';
	FUZZ_CHECK(strhextoint(text) == ref_strhextoint(text));
}

static std::string expected_err(size_t size, size_t count)
{
	std::string text = "filesize num= " + std::to_string(size) + "\n";

	for (size_t i = 1; i <= count; i++)
		text += "g_hw_info_num=" + std::to_string(i) + "\n";
	return text;
}

// A heap card list of the given records, as the table reader leaves it.
static void set_card_list(const std::vector<RefIds> &cards)
{
	PTVSETFILEINFO recs;
	size_t i;

	recs = (PTVSETFILEINFO)calloc(cards.size() + 1, sizeof(TVSETFILEINFO));
	FUZZ_CHECK(recs != NULL);
	for (i = 0; i < cards.size(); i++) {
		recs[i].vendor = cards[i].vendor;
		recs[i].device = cards[i].device;
		recs[i].subvendor = cards[i].subvendor;
		recs[i].subdevice = cards[i].subdevice;
	}
	g_file_info = recs;
	g_file_info_num = (int)cards.size();
}

static void check_match(const std::vector<RefIds> &devices)
{
	std::vector<RefIds> cards(table, table + table_num);

	set_card_list(cards);
	FUZZ_CHECK(match() == (ref_match(cards, devices) ? 1 : -1));
	// Whatever the result, the card list is gone.
	FUZZ_CHECK(g_file_info == NULL);
}

// A card list as long as the hardware list, made from its own entries and
// varied by the input's bytes. Every record then shares its pair with some
// entries, so both sides are long and the sub-identifier rule decides. With
// FAIL, the index's first allocation fails and match must fall back.
static void check_match_own(const std::vector<RefIds> &devices,
			    const uint8_t *data, size_t size, int fail)
{
	std::vector<RefIds> cards;
	size_t i, n = devices.size();

	for (i = 0; i < n; i++)
		cards.push_back(
			ids_varied(devices[(i * 7) % n], data[i % size] & 3));
	set_card_list(cards);
	fail_index_alloc(fail);
	FUZZ_CHECK(match() == (ref_match(cards, devices) ? 1 : -1));
	fail_index_alloc(0);
	FUZZ_CHECK(g_file_info == NULL);
}

// The reader's iterator, lines counted, on the input file: the model's
// groups, whole and dropped, with their lines.
static void check_groups(const uint8_t *data, size_t size)
{
	static HWCONFREADER reader;
	std::vector<RefGroup> want = ref_hw_groups(data, size);
	HWCONFGROUP g;
	size_t n = 0;
	FILE *fp;

	fp = fopen(fuzz_input_path(), "r");
	FUZZ_CHECK(fp != NULL);
	start_hw_conf(&reader, fp, 1);
	while (next_hw_conf_group(&reader, &g) > 0) {
		FUZZ_CHECK(n < want.size());
		const RefGroup &w = want[n++];
		FUZZ_CHECK(g.keys == w.keys && g.line == w.line &&
			   g.broken_at == w.broken_at);
		FUZZ_CHECK(g.vendor == w.ids.vendor &&
			   g.device == w.ids.device &&
			   g.subvendor == w.ids.subvendor &&
			   g.subdevice == w.ids.subdevice);
	}
	FUZZ_CHECK(n == want.size());
	FUZZ_CHECK(reader.failed == 0);
	fclose(fp);
}

// The signature is libFuzzer's.
// NOLINTNEXTLINE(readability-non-const-parameter)
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	fuzz_setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<RefIds> want;
	int ret, i;

	check_strhextoint(data, size);

	fuzz_write_input(data, size);
	check_groups(data, size);
	fuzz_sinks_reset();
	ret = parse_hw_conf(fuzz_input_path());
	if (size == 0) {
		// An empty file is refused in silence, the list untouched.
		FUZZ_CHECK(ret == -1);
		FUZZ_CHECK(g_hw_info == NULL && g_hw_info_num == 0);
		FUZZ_CHECK(fuzz_err_text().empty());
		return 0;
	}
	FUZZ_CHECK(ret == 1);
	FUZZ_CHECK(g_hw_info != NULL);

	want = ref_hw_entries(data, size);
	FUZZ_CHECK(g_hw_info_num == (int)want.size());
	// Each entry takes its four keys and at least three line feeds.
	FUZZ_CHECK((size_t)g_hw_info_num * 42 <= size + 1);
	for (i = 0; i < g_hw_info_num; i++) {
		RefIds got = ids_of(g_hw_info[i]);
		FUZZ_CHECK(memcmp(&got, &want[(size_t)i], sizeof(got)) == 0);
	}
	FUZZ_CHECK(fuzz_err_text() == expected_err(size, want.size()));
	FUZZ_CHECK(fuzz_out_text().empty());

	check_match(want);
	check_match_own(want, data, size, 0);
	check_match_own(want, data, size, 1);

	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;
	return 0;
}
