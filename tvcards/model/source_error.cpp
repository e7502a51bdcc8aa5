// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/source_error.h"

namespace tvcards
{

// Joins file, line and message into one text; a line of 0 is left out.
std::string source_error_text(const SourceError &err)
{
	if (err.line == 0)
		return err.file + ": " + err.message;
	return err.file + ":" + std::to_string(err.line) + ": " + err.message;
}

} // namespace tvcards
