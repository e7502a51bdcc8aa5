// SPDX-License-Identifier: GPL-2.0-or-later
// Google Benchmark for the parts of a detection run: the hardware list
// reader on a desktop's file and on a large one, the number conversion, the
// card table reader and the matcher. The whole program as a process is
// timed by run.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "checktv.h"
#include "detect_module.h"

namespace
{

const char block[] = "-\nclass: NETWORK\nbus: PCI\ndetached: 0\n"
		     "driver: e1000\ndesc: \"Intel Corporation|82540EM "
		     "Gigabit Ethernet Controller\"\nvendorId: 8086\n"
		     "deviceId: 100e\nsubVendorId: 8086\nsubDeviceId: 001e\n"
		     "pciType: 1\npcidom:    0\npcibus:  2\npcidev:  1\n"
		     "pcifn:  0\n";

std::string temp_file(const std::string &bytes)
{
	char path[] = "/tmp/tvdetect-bench-XXXXXX";
	int fd = mkstemp(path);

	if (fd < 0 ||
	    write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
		perror("bench fixture");
		exit(1);
	}
	close(fd);
	return path;
}

// The reader reports every device on standard error.
void quiet(void)
{
	static FILE *null_out;

	if (null_out == NULL) {
		null_out = fopen("/dev/null", "w");
		stdout = null_out;
		stderr = null_out;
	}
}

void BM_parse_hw_conf(benchmark::State &state)
{
	std::string text;
	std::string path;

	for (long i = 0; i < state.range(0); i++)
		text += block;
	path = temp_file(text);
	quiet();
	while (state.KeepRunning()) {
		parse_hw_conf(path.c_str());
		free(g_hw_info);
		g_hw_info = NULL;
		g_hw_info_num = 0;
	}
	state.SetBytesProcessed((int64_t)state.iterations() *
				(int64_t)text.size());
	unlink(path.c_str());
}
BENCHMARK(BM_parse_hw_conf)->Arg(40)->Arg(25000);

void BM_strhextoint(benchmark::State &state)
{
	static const char *const plain[] = { "109e", "036e",   "0070",
					     "13eb", "13eb\r", "7fffffff" };
	static const char *const floats[] = { "1.8", "1p4", "ff.8p2" };
	bool with_floats = state.range(0) != 0;
	const char *const *texts = with_floats ? floats : plain;
	size_t n = with_floats ? 3 : 6;
	size_t i = 0;

	while (state.KeepRunning()) {
		benchmark::DoNotOptimize(strhextoint(texts[i]));
		i = i + 1 < n ? i + 1 : 0;
	}
}
BENCHMARK(BM_strhextoint)->Arg(0)->Arg(1);

std::string card_table(int n, int32_t vendor)
{
	TVSETFILEHEAD head;
	TVSETFILEINFO rec;
	std::string bytes;

	memset(&head, 0, sizeof(head));
	head.infonum = n;
	bytes.append((const char *)&head, sizeof(head));
	for (int i = 0; i < n; i++) {
		memset(&rec, 0, sizeof(rec));
		rec.vendor = vendor;
		rec.device = 0x036e;
		rec.subvendor = 0x0070;
		rec.subdevice = 0x1000 + i;
		bytes.append((const char *)&rec, sizeof(rec));
	}
	return bytes;
}

void BM_read_card_table(benchmark::State &state)
{
	std::string path = temp_file(card_table(300, 0x109e));

	quiet();
	while (state.KeepRunning()) {
		read_card_table(path.c_str());
		free(g_file_info);
		g_file_info = NULL;
		g_file_info_num = 0;
	}
	unlink(path.c_str());
}
BENCHMARK(BM_read_card_table);

// The worst case: no card of the table is installed, so every usable
// record meets every entry. Arguments: records, entries.
void BM_match_none(benchmark::State &state)
{
	std::vector<TVSETFILEINFO> recs((size_t)state.range(0));
	std::vector<HWCONFINFO> hw((size_t)state.range(1));

	for (size_t i = 0; i < recs.size(); i++) {
		recs[i].vendor = 0x109e;
		recs[i].device = 0x036e;
		recs[i].subvendor = 0x0070;
		recs[i].subdevice = (int32_t)i + 1;
	}
	for (size_t i = 0; i < hw.size(); i++) {
		hw[i].vendor = 0x8086;
		hw[i].device = 0x2930 + (int32_t)(i & 0xff);
		hw[i].subvendor = 0x1043;
		hw[i].subdevice = 0x8277;
	}
	g_hw_info = hw.data();
	g_hw_info_num = (int)hw.size();
	while (state.KeepRunning()) {
		// match releases the card list; give it a fresh copy.
		state.PauseTiming();
		g_file_info = (PTVSETFILEINFO)malloc(recs.size() *
						     sizeof(TVSETFILEINFO));
		memcpy(g_file_info, recs.data(),
		       recs.size() * sizeof(TVSETFILEINFO));
		g_file_info_num = (int)recs.size();
		state.ResumeTiming();
		benchmark::DoNotOptimize(match());
	}
	g_hw_info = NULL;
	g_hw_info_num = 0;
}
BENCHMARK(BM_match_none)->Args({ 300, 40 })->Args({ 300, 25000 });

} // namespace

BENCHMARK_MAIN();
