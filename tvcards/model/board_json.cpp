// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/board_json.h"

#include "shared/json_text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// The subsystem ids held in the choice are left out; a candidate carries its number, name and
// score.
json choice_json(const BoardChoice &c)
{
	return { { "card", c.card }, { "name", c.name }, { "score", c.score } };
}

} // namespace

json board_json(const BoardLink &b)
{
	const LoggedBoard &g = b.logged;
	// Made arrays at once, because a default json value is null and an empty list would then come
	// out as null instead of [].
	json ranked = json::array(), firmware = json::array(),
	     options = json::array();

	for (const BoardChoice &c : b.ranked)
		ranked.push_back(choice_json(c));
	for (const FirmwareFailure &f : b.firmware)
		firmware.push_back({ { "file", f.file },
				     { "path", "/lib/firmware/" + f.file },
				     { "device", f.device },
				     { "error", f.error } });
	for (const ModprobeOption &o : b.options)
		options.push_back({ { "file", o.file },
				    { "line", o.line },
				    { "text", o.text } });
	// Stays null without a board line, so that the default card -1 is not shown as a board.
	json chosen = nullptr;
	if (g.chosen)
		chosen = { { "card", g.card },
			   { "name", g.name },
			   { "how", g.how } };
	// For "known", a board forced by "insmod option" counts even when it is the generic one; one
	// chosen any other way counts only if the driver printed no unknown-board message and the
	// board is not generic.
	return { { "module", b.module },
		 { "log", b.log },
		 { "log_error", text_or_null(b.log_error) },
		 { "root_can_tell", b.root_can_tell },
		 { "probed", g.probed },
		 { "instance", text_or_null(g.instance) },
		 { "chosen", chosen },
		 { "known", g.chosen && (g.how == "insmod option" ||
					 (g.unknown.empty() && !b.generic)) },
		 { "unknown_message", text_or_null(g.unknown) },
		 { "listed_boards", g.list.size() },
		 { "subsystem_names", text_or_null(b.wanted) },
		 { "candidates", ranked },
		 { "firmware_failed", firmware },
		 { "parameters",
		   { { "module", b.param_module },
		     { "dir", b.params },
		     { "card", text_or_null(b.card_param) },
		     { "tuner", text_or_null(b.tuner_param) } } },
		 { "modprobe_d", options },
		 { "instance_index", b.index },
		 { "remove", b.remove },
		 { "load", b.load } };
}

} // namespace tvcards
