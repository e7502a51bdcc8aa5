// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the pci.ids reader, which reads a file the administrator
// does not write: each board it finds is under a device it found, each
// line it names is a line of the text and holds the identifiers it is
// named for, and an error names a line of it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/pciids.h"

using namespace tvcards;

namespace
{

std::vector<std::string> lines_of(const std::string &text)
{
	std::vector<std::string> v;
	size_t start = 0;

	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		v.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return v;
}

// Whether LINE begins with the identifiers IDS, in hex of either case,
// after its tabs and between blanks.
bool holds(const std::string &line, const std::vector<int32_t> &ids)
{
	size_t pos = 0;

	for (int32_t id : ids) {
		pos = line.find_first_not_of(" \t", pos);
		if (pos == std::string::npos)
			return false;
		size_t end = line.find_first_of(" \t", pos);
		const std::string word = line.substr(pos, end - pos);
		if (word.size() != 4 ||
		    strtol(word.c_str(), nullptr, 16) != (long)id)
			return false;
		pos = end;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	const std::vector<std::string> lines = lines_of(text);
	PciIds ids;

	if (Error e = read_pci_ids(text, ids)) {
		FUZZ_CHECK(e.line >= 0 && (size_t)e.line <= lines.size());
		FUZZ_CHECK(!e.message.empty());
		return 0;
	}
	for (const auto &[dev, line] : ids.device_lines) {
		FUZZ_CHECK(line > 0 && (size_t)line <= lines.size());
		FUZZ_CHECK(holds(lines[(size_t)line - 1], { dev.second }));
	}
	size_t boards = 0;
	for (const auto &[dev, subs] : ids.boards) {
		FUZZ_CHECK(ids.device_lines.count(dev) == 1);
		boards += subs.size();
		for (const PciPair &s : subs) {
			auto it = ids.board_lines.find({ dev, s });
			FUZZ_CHECK(it != ids.board_lines.end());
			FUZZ_CHECK(it->second > ids.device_lines.at(dev));
			FUZZ_CHECK((size_t)it->second <= lines.size());
			FUZZ_CHECK(holds(lines[(size_t)it->second - 1],
					 { s.first, s.second }));
		}
	}
	FUZZ_CHECK(ids.board_lines.size() <= boards);
	return 0;
}
