// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the board parser: each line of the input is the message
// of a kernel log record (so that the fuzzer reaches the drivers' texts
// without the record syntax), read for each family's driver. Whatever the
// lines say, the boards are keyed by a slot, the numbers are the log's,
// and the fix is made of shell words: the option line one quoted word, no
// control byte in the commands or the advice, no command without a board
// to choose.
#include <cstdint>
#include <string>
#include <vector>

#include "detect_module.h"
#include "fuzz_support.h"
#include "model/board.h"
#include "model/pcinames.h"
#include "model/sound_log.h"
#include "model/status.h"

using namespace tvcards;

namespace
{

bool printable_ascii(const std::string &s)
{
	for (char c : s)
		if (c < 0x20 || c > 0x7e)
			return false;
	return true;
}

// A word as shell_word writes it: plain, '...' or $'...'.
bool one_word(const std::string &w)
{
	if (w.size() >= 2 && w[0] == '\'' && w.back() == '\'')
		return w.find('\'', 1) == w.size() - 1 ||
		       w.find("'\\''") != std::string::npos;
	if (w.size() >= 3 && w.compare(0, 2, "$'") == 0 && w.back() == '\'')
		return true;
	return !w.empty() &&
	       w.find_first_of(" \t;&|<>()$`'\"\\#*?[") == std::string::npos;
}

void check_fix(const BoardLink &b)
{
	const BoardFix f = board_fix(b);
	const std::string head = "printf '%s\\n' ";
	const std::string tail = std::string(" >>") + modprobe_file;

	FUZZ_CHECK(printable_ascii(f.advice));
	for (const std::string &c : f.commands)
		FUZZ_CHECK(printable_ascii(c));
	if (f.commands.empty())
		return;
	FUZZ_CHECK(f.broken && !b.ranked.empty());
	FUZZ_CHECK(f.commands.size() == 3);
	const std::string &first = f.commands[0];
	FUZZ_CHECK(first.compare(0, head.size(), head) == 0);
	FUZZ_CHECK(first.size() > head.size() + tail.size());
	FUZZ_CHECK(first.compare(first.size() - tail.size(), tail.size(),
				 tail) == 0);
	FUZZ_CHECK(one_word(first.substr(
		head.size(), first.size() - head.size() - tail.size())));
	FUZZ_CHECK(f.commands[1].compare(0, 6, "rmmod ") == 0);
	FUZZ_CHECK(f.commands[2].compare(0, 12, "modprobe -a ") == 0);
}

} // namespace

// The signature is libFuzzer's.
// NOLINTNEXTLINE(readability-non-const-parameter)
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
	(void)argc;
	(void)argv;
	pci_names_off();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	BoardSources src;
	size_t start = 0;

	src.log.path = "/dev/kmsg";
	for (unsigned long long seq = 1; start <= text.size(); seq++) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		KmsgRecord r;
		r.level = 6;
		r.seq = seq;
		r.message = text.substr(start, end - start);
		src.log.records.push_back(r);
		start = end + 1;
	}
	for (int family = 0; family < INFILE_NUM; family++)
		src.parsed.push_back(parse_board_log(src.log.records, family));
	// The sound drivers' lines of the same log: each is under the device
	// or instance it names, and is one of the log's lines of its driver.
	for (const auto &[by, roles] : parse_sound_log(src.log.records)) {
		FUZZ_CHECK(!by.empty() && by.find(' ') == std::string::npos);
		for (const auto &[role, line] : roles) {
			FUZZ_CHECK(line.role == role && line.seq >= 1 &&
				   line.seq <= src.log.records.size());
			FUZZ_CHECK(src.log.records[line.seq - 1].message ==
				   line.text);
			FUZZ_CHECK(line.text.compare(0, 4, "snd_") == 0 ||
				   line.text.compare(0, 8, "saa7134_") == 0 ||
				   line.text.compare(0, 5, "cx88_") == 0);
		}
	}
	src.modules.loaded = { "saa7134", "saa7134_alsa" };
	src.modules.holders["saa7134"] = { "saa7134_alsa" };
	for (int family = 0; family < INFILE_NUM; family++) {
		for (const auto &[slot, g] :
		     src.parsed[(size_t)family].boards) {
			FUZZ_CHECK(!g.probed || !g.instance.empty());
			FUZZ_CHECK(g.card >= -1);
			for (const BoardChoice &c : g.list)
				FUZZ_CHECK(c.card >= -1);
			PciFunction fn{};
			BoardLink b = read_board("/nonexistent-fuzz-root", src,
						 fn, slot + ".0", family, true);
			// The card's address finds the board of its slot.
			FUZZ_CHECK(b.logged.instance == g.instance &&
				   b.logged.seq == g.seq);
			// Names as pci.ids might give them, the log's own
			// words.
			b.wanted = g.name;
			b.ranked = rank_boards(g.list, b.wanted, 3);
			FUZZ_CHECK(b.ranked.size() <= 3);
			for (const BoardChoice &c : b.ranked)
				FUZZ_CHECK(c.card != 0 && c.score > 0);
			check_fix(b);
			// One line: what the log holds is one word or quoted.
			FUZZ_CHECK(board_text(b).find('\n') ==
				   std::string::npos);
		}
		for (const FirmwareFailure &f :
		     src.parsed[(size_t)family].firmware)
			FUZZ_CHECK(!f.device.empty() && !f.file.empty());
	}
	return 0;
}
