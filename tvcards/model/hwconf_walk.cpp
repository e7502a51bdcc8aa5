// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hwconf_walk.h"

#include <cstring>

#include "checktv.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

const char *const keys[4] = { "vendorId", "deviceId", "subVendorId",
			      "subDeviceId" };

// The reader takes at most 255 bytes of a line and skips the rest of it.
const size_t line_max = 255;

// The value text when LINE carries KEY (after leading spaces), else false.
bool key_value(const std::string &line, int key, std::string &value)
{
	size_t pos = line.find_first_not_of(' ');
	size_t len = strlen(keys[key]);

	if (pos == std::string::npos || line.compare(pos, len, keys[key]) != 0)
		return false;
	pos = line.find(':', pos);
	if (pos == std::string::npos) {
		value.clear();
		return true;
	}
	pos = line.find_first_not_of(' ', pos + 1);
	value = pos == std::string::npos ? "" : line.substr(pos);
	return true;
}

} // namespace

HwWalk walk_hwconf(const std::string &text)
{
	HwWalk walk;
	HwEntry entry = {};
	int32_t *fields[4] = { &entry.vendor, &entry.device, &entry.subvendor,
			       &entry.subdevice };
	LineSplitter lines(text);
	std::string line;
	std::string value;
	int lineno = 0;
	int key = 0;

	while (lines.next(line)) {
		// Whatever the reader's buffer holds, up to a zero byte.
		if (line.size() > line_max)
			line.resize(line_max);
		line.resize(strnlen(line.c_str(), line.size()));
		lineno = lines.number();

		bool found = key_value(line, key, value);
		if (!found && key != 0) {
			walk.dropped.push_back(
				{ entry.line, lineno, keys[key] });
			key = 0;
			found = key_value(line, key, value);
		}
		if (!found)
			continue;
		if (key == 0)
			entry.line = lineno;
		*fields[key] = strhextoint(value.c_str());
		if (++key < 4)
			continue;
		walk.entries.push_back(entry);
		key = 0;
	}
	if (key != 0)
		walk.dropped.push_back({ entry.line, 0, keys[key] });
	return walk;
}

} // namespace tvcards
