// SPDX-License-Identifier: GPL-2.0-or-later
// Why import or update stops: a file it reads (an alias list, pci.ids, a
// listing, a table there now, a kernel's directory) cannot be read, or holds
// what no table can be made of.
#ifndef TVCARDS_SOURCE_ERROR_H
#define TVCARDS_SOURCE_ERROR_H

#include <string>

namespace tvcards
{

struct SourceError {
	std::string file;
	int line = 0; // 0 when the problem is the file as a whole
	std::string message;
};

// "FILE:LINE: message", or "FILE: message".
std::string source_error_text(const SourceError &err);

} // namespace tvcards

#endif
