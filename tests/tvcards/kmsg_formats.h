// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of kmsg_formats that each family of patterns uses.
#ifndef TVCARDS_TEST_KMSG_FORMATS_H
#define TVCARDS_TEST_KMSG_FORMATS_H

#include <map>
#include <string>
#include <vector>

using ModuleStrings = std::map<std::string, std::vector<std::string>>;

// The NUL-terminated strings of a binary.
std::vector<std::string> strings_of(const std::string &path);
// What printf prints for FORMAT with ARGS; false where the counts differ.
bool render(const std::string &format, const std::vector<const char *> &args,
	    std::string &out);
// The line as /dev/kmsg gives it.
std::string record(size_t seq, const std::string &text);

// The DVB and tuner patterns and the drivers' lists against MODULES;
// prints a line each, gives 1 on any failure.
int check_function_formats(const ModuleStrings &modules);

#endif
