// SPDX-License-Identifier: GPL-2.0-or-later
// JSON documents as tvcards prints them.
#ifndef TVCARDS_JSON_TEXT_H
#define TVCARDS_JSON_TEXT_H

#include <nlohmann/json.hpp>
#include <string>

namespace tvcards
{

// J as an indented document and a line feed, in ASCII alone: every other
// character as JSON escapes it, which loses nothing, and each byte of a
// string that is not UTF-8 as the text \xNN, as the text output shows it.
std::string json_document(nlohmann::json j);

// S, or null for a text that is not there.
nlohmann::json text_or_null(const std::string &s);

} // namespace tvcards

#endif
