// SPDX-License-Identifier: GPL-2.0-or-later
// What both fuzz targets need: the input as a file at a fixed temporary
// path, the program's standard streams caught in files of their own (so that
// what it prints is checked and no noise reaches the fuzzer's log), and a
// check that turns a wrong result into a crash the fuzzer keeps.
#ifndef TVDETECT_FUZZ_SUPPORT_H
#define TVDETECT_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Creates the input file and the two sinks, and points stdout and stderr at
// the sinks. The fuzzer and the sanitizers write to file descriptor 2
// directly, so their reports are not caught.
void fuzz_setup(void);

// The path of the input file, and the input written to it.
const char *fuzz_input_path(void);
void fuzz_write_input(const uint8_t *data, size_t size);

// Empties both sinks before a call.
void fuzz_sinks_reset(void);
// What the program printed on each stream since the reset.
std::string fuzz_out_text(void);
std::string fuzz_err_text(void);

[[noreturn]] void fuzz_fail(const char *file, int line, const char *what);

#define FUZZ_CHECK(cond)                                      \
	do {                                                  \
		if (!(cond))                                  \
			fuzz_fail(__FILE__, __LINE__, #cond); \
	} while (0)

#endif
