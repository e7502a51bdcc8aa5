// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/json_text.h"

#include "shared/text.h"

namespace tvcards
{

namespace
{

// Turns a JSON tree into ASCII text: make_utf8 rewrites string values in place, down through
// arrays and objects, before json_document dumps it.
void make_utf8(nlohmann::json &j)
{
	if (j.is_string()) {
		j = utf8_text(j.get_ref<const std::string &>());
		return;
	}
	if (j.is_structured())
		for (nlohmann::json &v : j)
			make_utf8(v);
}

} // namespace

nlohmann::json text_or_null(const std::string &s)
{
	return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
}

std::string json_document(nlohmann::json j)
{
	make_utf8(j);
	// By default dump throws on invalid UTF-8, so make_utf8 runs first.
	return j.dump(2, ' ', true) + "\n";
}

} // namespace tvcards
