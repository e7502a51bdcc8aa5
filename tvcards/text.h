// SPDX-License-Identifier: GPL-2.0-or-later
// Small pieces of text handling that the commands share.
#ifndef TVCARDS_TEXT_H
#define TVCARDS_TEXT_H

#include <string>

// "1 record", "2 records"; MANY where adding an s is wrong.
std::string plural(size_t n, const char *one, const char *many = nullptr);

// The lines of a text one at a time, without their line feeds; a last line
// without one is a line too, and an empty text has none. The text must
// outlive the splitter.
class LineSplitter
{
      public:
	explicit LineSplitter(const std::string &text) : text_(text)
	{
	}

	// The next line in LINE; false when there is none left.
	bool next(std::string &line);
	// The number of the line last taken, from 1.
	int number() const
	{
		return number_;
	}

      private:
	const std::string &text_;
	size_t pos_ = 0;
	int number_ = 0;
};

#endif
