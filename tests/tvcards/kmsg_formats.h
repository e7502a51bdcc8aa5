// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of kmsg_formats that each family of patterns uses.
#ifndef TVCARDS_TEST_KMSG_FORMATS_H
#define TVCARDS_TEST_KMSG_FORMATS_H

#include <map>
#include <string>
#include <vector>

using ModuleStrings = std::map<std::string, std::vector<std::string>>;

// The line as /dev/kmsg gives it, at level 6.
std::string record(size_t seq, const std::string &text);

// Whether the DVB and tuner patterns' samples PRINTED read back as status
// reads them; whether every name of the drivers' board and tuner lists is
// in the module that holds it. Each prints a line; 1 on a failure.
int read_back_functions(const std::vector<std::string> &printed);
int card_lists_in(const ModuleStrings &modules);

#endif
