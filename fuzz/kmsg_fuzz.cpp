// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the kernel log reader: the input is what /dev/kmsg (or
// a copy of it under another root) gives. Every record read must be the
// kernel's own (facility 0), and written back as the kernel writes it,
// its bytes escaped, it must read back the same, dictionary and all.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/kmsg.h"

using namespace tvcards;

namespace
{

std::string escaped(const std::string &s)
{
	static const char hex[] = "0123456789abcdef";
	std::string out;

	for (char ch : s) {
		const unsigned char c = (unsigned char)ch;
		if (c < 0x20 || c >= 0x7f || c == '\\')
			out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
		else
			out += ch;
	}
	return out;
}

std::string written(const KmsgRecord &r)
{
	std::string s = std::to_string(r.level) + "," + std::to_string(r.seq) +
			"," + std::to_string(r.usec) + ",-;" +
			escaped(r.message) + "\n";
	if (!r.device.empty())
		s += " DEVICE=" + escaped(r.device) + "\n";
	return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string text(reinterpret_cast<const char *>(data), size);
	const std::vector<KmsgRecord> records = parse_kmsg(text);
	std::string again;
	size_t lines = 0;

	for (char c : text)
		lines += c == '\n';
	FUZZ_CHECK(records.size() <= lines + 1);
	for (const KmsgRecord &r : records) {
		FUZZ_CHECK(r.facility == 0);
		FUZZ_CHECK(r.level >= 0 && r.level <= 7);
		// The message is one record: a line feed in it was \x0a.
		again += written(r);
	}
	const std::vector<KmsgRecord> back = parse_kmsg(again);
	FUZZ_CHECK(back.size() == records.size());
	for (size_t i = 0; i < back.size(); i++) {
		FUZZ_CHECK(back[i].level == records[i].level);
		FUZZ_CHECK(back[i].seq == records[i].seq);
		FUZZ_CHECK(back[i].usec == records[i].usec);
		FUZZ_CHECK(back[i].message == records[i].message);
		FUZZ_CHECK(back[i].device == records[i].device);
	}
	return 0;
}
