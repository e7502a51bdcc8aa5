// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the card table reader: the input is a card table. The
// card list it builds, what it prints and the following match against a
// fixed hardware list must agree with the plain model in reference.cpp.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "detect_module.h"
#include "fuzz_support.h"
#include "reference.h"

// The installed devices: a desktop with a Bt878 card, a device that gives
// vendor and device only, one with a single sub-identifier, and entries that
// are never usable.
static const RefIds devices[] = {
	{ 0x8086, 0x29c0, 0x1043, 0x8276 }, // host bridge
	{ 0x10de, 0x0402, 0x1458, 0x344c }, // VGA
	{ 0x109e, 0x036e, 0x0070, 0x13eb }, // Bt878, Hauppauge WinTV
	{ 0x14f1, 0x8800, 0, 0 }, // CX23880, no subsystem
	{ 0x1131, 0x7133, 0x1043, 0 }, // SAA7133, one sub-identifier
	{ 0, 0x7134, 0x1131, 0x0000 },	    { 0x1131, 0, 0, 0 },
};
static const size_t devices_num = sizeof(devices) / sizeof(devices[0]);
static HWCONFINFO hw_list[devices_num];

// The signature is libFuzzer's.
// NOLINTNEXTLINE(readability-non-const-parameter)
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	size_t i;

	(void)argc;
	(void)argv;
	fuzz_setup();
	for (i = 0; i < devices_num; i++) {
		hw_list[i].vendor = devices[i].vendor;
		hw_list[i].device = devices[i].device;
		hw_list[i].subvendor = devices[i].subvendor;
		hw_list[i].subdevice = devices[i].subdevice;
	}
	return 0;
}

static void check_read(const RefTable &want)
{
	int ret;

	fuzz_sinks_reset();
	ret = read_card_table(fuzz_input_path());
	FUZZ_CHECK(ret == want.ret);
	if (ret != 1) {
		// Refused: nothing printed, no records held.
		FUZZ_CHECK(g_file_info == NULL);
		FUZZ_CHECK(fuzz_out_text().empty());
		return;
	}
	FUZZ_CHECK(g_file_info != NULL);
	FUZZ_CHECK(g_file_info_num == (int)want.records.size());
	FUZZ_CHECK(memcmp(g_file_info, want.records.data(),
			  want.records.size() * sizeof(TVSETFILEINFO)) == 0);
	FUZZ_CHECK(fuzz_out_text() ==
		   "all ok\nrev=" + std::to_string(want.records.size()) + "\n");
}

// A hardware list made from the table's own records, varied by the input's
// bytes, against the table read once more: many records against many
// entries that share their pairs.
static void check_match_own(const RefTable &want, const uint8_t *data,
			    size_t size)
{
	std::vector<RefIds> cards, own;
	std::vector<HWCONFINFO> entries;
	size_t i, n = want.records.size();

	if (want.ret != 1)
		return;
	for (i = 0; i < n; i++) {
		own.push_back(ids_varied(ids_of(want.records[(i * 5) % n]),
					 data[(i * 3) % size] >> 6));
		cards.push_back(ids_of(want.records[i]));
	}
	entries.resize(n);
	for (i = 0; i < n; i++) {
		entries[i].vendor = own[i].vendor;
		entries[i].device = own[i].device;
		entries[i].subvendor = own[i].subvendor;
		entries[i].subdevice = own[i].subdevice;
	}
	fuzz_sinks_reset();
	FUZZ_CHECK(read_card_table(fuzz_input_path()) == 1);
	g_hw_info = entries.data();
	g_hw_info_num = (int)n;
	FUZZ_CHECK(match() == (ref_match(cards, own) ? 1 : -1));
	FUZZ_CHECK(g_file_info == NULL);
	g_hw_info = NULL;
	g_hw_info_num = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	RefTable want = ref_card_table(data, size);
	std::vector<RefIds> cards, hw(devices, devices + devices_num);
	int ret;

	fuzz_write_input(data, size);
	// Read twice: the second read must first let go of the first list
	// (LeakSanitizer watches).
	check_read(want);
	check_read(want);

	for (const TVSETFILEINFO &rec : want.records)
		cards.push_back(ids_of(rec));
	g_hw_info = hw_list;
	g_hw_info_num = (int)devices_num;
	ret = match();
	FUZZ_CHECK(ret == (ref_match(cards, hw) ? 1 : -1));
	FUZZ_CHECK(g_file_info == NULL);
	// Either way the list is released, its count with it.
	FUZZ_CHECK(g_file_info_num == 0);
	FUZZ_CHECK(fuzz_err_text().empty());
	g_hw_info = NULL;
	g_hw_info_num = 0;

	check_match_own(want, data, size);
	return 0;
}
