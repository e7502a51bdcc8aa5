// SPDX-License-Identifier: GPL-2.0-or-later
// What the boot's detection decided, kept for afterwards: explain --record
// writes it right after tvdetect ran at boot (boot-detect), status shows
// it. Nothing decides by it: the next boot runs the detection afresh.
#ifndef TVCARDS_BOOT_RECORD_H
#define TVCARDS_BOOT_RECORD_H

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>

#include "model/explain.h"

namespace tvcards
{

// The record of E, as tvdetect left the start script (read once more from
// E's root), at time NOW: a JSON document.
std::string boot_record(const Explanation &e, time_t now);

// The boot's result in one line, for the console: "TV card family 2
// (saa7134): tv.sh written", "no TV card found; tv.sh left as it was";
// then a line for each hardware entry that matched, for the log.
std::string boot_record_lines(const std::string &record);

// Status' line about the record under ROOT ("/" or "" for the system
// itself): "last boot: at the boot of 2027-01-04 04:17, tvdetect chose
// family 2 for entry 3 and wrote tv.sh"; "" when no boot has left one.
std::string last_boot_line(const std::string &root);

// The same for status --json: null when there is no record.
nlohmann::json last_boot_json(const std::string &root);

// Status' TEXT with that line before its verdict.
std::string with_last_boot(const std::string &text, const std::string &root);

} // namespace tvcards

#endif
