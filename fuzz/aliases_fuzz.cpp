// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target for the alias list reader, which reads a file of the
// running kernel that another package writes: read from a file, the input
// gives what the text parser gives, its lines in order and within the
// text, and an error names a line of it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/import.h"

using namespace tvcards;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The input's file, made at the first input.
	static const bool ready = (fuzz_setup(), true);
	const std::string text(reinterpret_cast<const char *>(data), size);
	std::vector<Alias> parsed, read;

	(void)ready;
	int lines = 0;

	for (char c : text)
		lines += c == '\n';
	lines += !text.empty() && text.back() != '\n';
	Error p = parse_aliases(text, parsed);
	fuzz_write_input(data, size);
	Error r = read_alias_file(fuzz_input_path(), read);
	FUZZ_CHECK(!p == !r);
	if (p) {
		FUZZ_CHECK(p.line >= 0 && p.line <= lines);
		FUZZ_CHECK(r.line == p.line && r.message == p.message);
		return 0;
	}
	FUZZ_CHECK(read.size() == parsed.size());
	int last = 0;
	for (size_t i = 0; i < parsed.size(); i++) {
		const Alias &a = parsed[i];
		const Alias &b = read[i];
		FUZZ_CHECK(a.family == b.family && a.vendor == b.vendor &&
			   a.device == b.device && a.subvendor == b.subvendor &&
			   a.subdevice == b.subdevice && a.line == b.line);
		FUZZ_CHECK(a.line > last && a.line <= lines);
		last = a.line;
	}
	return 0;
}
