// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/error.h"

#include <cstring>

namespace tvcards
{

std::string Error::text() const
{
	// Without a file, any line number is left out too.
	if (file.empty())
		return message;
	if (line == 0)
		return file + ": " + message;
	return file + ":" + std::to_string(line) + ": " + message;
}

Error errno_error(const std::string &file, int errnum)
{
	// strerror gives text even for 0, so the result tests as a failure whatever errnum is.
	return Error(file, strerror(errnum));
}

} // namespace tvcards
