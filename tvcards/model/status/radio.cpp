// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/status/radio.h"

#include <nlohmann/json.hpp>

#include "model/status.h"
#include "model/status/link_type.h"
#include "shared/json_text.h"
#include "shared/text.h"

namespace tvcards
{

using nlohmann::json;

namespace
{

// The driver names its radio device radioN; the device nodes link has
// read them with the rest.
void read_radio(System &, CardStatus &c)
{
	for (const DeviceNode &node : c.nodes.nodes)
		if (node.name.compare(0, 5, "radio") == 0)
			c.radio.nodes.push_back(node);
}

// Whether the driver has made its devices, so that no radio among them
// means a board without one.
bool driver_made_devices(const CardStatus &c)
{
	return c.nodes.error.empty() && !c.nodes.nodes.empty() &&
	       c.driver.bound == c.driver.module;
}

void judge_radio(const CardStatus &c, Link &l)
{
	if (!driver_made_devices(c)) {
		l.state = LinkState::unknown;
		return;
	}
	if (c.radio.nodes.empty()) {
		l.state = LinkState::absent;
		return;
	}
	l.state = LinkState::ok;
	for (const DeviceNode &node : c.radio.nodes) {
		if (node_fits(node))
			continue;
		set_wrong_node_fix(c, l, node);
		l.why = node.path + " is not the card's";
		return;
	}
}

std::string radio_text(const CardStatus &c)
{
	std::string s;

	if (!driver_made_devices(c))
		return "not known until " + c.driver.module +
		       " makes the card's devices";
	if (c.radio.nodes.empty())
		return "the board has no radio: " + c.driver.module +
		       " made no radio device";
	for (const DeviceNode &node : c.radio.nodes)
		s += (s.empty() ? "" : "; ") + node_text(node);
	return s;
}

json radio_json(const CardStatus &c)
{
	json nodes = json::array();

	for (const DeviceNode &node : c.radio.nodes)
		nodes.push_back(node_json(node));
	return { { "present", driver_made_devices(c)
				      ? json(!c.radio.nodes.empty())
				      : json(nullptr) },
		 { "nodes", nodes } };
}

} // namespace

const LinkType radio_link = { "radio",	  "radio",     true,
			      read_radio, judge_radio, radio_text,
			      radio_json, nullptr,     "radio" };

} // namespace tvcards
