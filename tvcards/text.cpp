// SPDX-License-Identifier: GPL-2.0-or-later
#include "text.h"

// Forms counted nouns, and walks a text line by line with pos_ as the place kept between calls.
std::string plural(size_t n, const char *one, const char *many)
{
	if (n == 1)
		return "1 " + std::string(one);
	return std::to_string(n) + " " +
	       (many != nullptr ? std::string(many) : one + std::string("s"));
}

bool LineSplitter::next(std::string &line)
{
	size_t end;

	if (pos_ >= text_.size())
		return false;
	end = text_.find('\n', pos_);
	if (end == std::string::npos)
		end = text_.size();
	line.assign(text_, pos_, end - pos_);
	// One past the size after an unterminated last line, hence the >= test above.
	pos_ = end + 1;
	number_++;
	return true;
}
