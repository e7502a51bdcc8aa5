// SPDX-License-Identifier: GPL-2.0-or-later
// Small pieces of text handling that the commands share.
#ifndef TVCARDS_TEXT_H
#define TVCARDS_TEXT_H

#include <string>
#include <vector>

namespace tvcards
{

// "1 record", "2 records"; MANY where adding an s is wrong.
std::string plural(size_t n, const char *one, const char *many = nullptr);

// WORDS as a sentence lists them, LAST ("and", "or") before the last:
// "a", "a or b", "a, b or c".
std::string listed_words(const std::vector<std::string> &words,
			 const char *last);

// TEXT as one line a terminal shows as it is: control bytes (line feeds
// too, and the C1 controls that UTF-8 spells as two bytes) and bytes that
// are not UTF-8 become \xNN; everything else, backslashes included, stays.
std::string printable(const std::string &text);

// The words of LINE, separated by blanks (spaces, tabs, carriage returns).
std::vector<std::string> blank_words(const std::string &line);

// BYTES in double quotes, with every byte that is not printable ASCII (and
// the quote and backslash) escaped, as a listing spells a field.
std::string quote_bytes(const std::string &bytes);

// A name that a file or sysfs gives (pci.ids, a driver's, a node's), with
// each backslash written \x5c: shown by printable() or in the JSON, a \xNN
// in it is then always an escaped byte, never the name's own text.
std::string name_text(const std::string &name);

// TEXT of several lines, each made printable; its line feeds stay.
std::string printable_lines(const std::string &text);

// TEXT with each byte that is not UTF-8 made \xNN, control characters
// kept: for JSON, which escapes those itself.
std::string utf8_text(const std::string &text);

// TEXT as one word of a POSIX shell that names exactly those bytes: as it
// is when it holds nothing the shell reads specially, else in single
// quotes; bytes that printable would escape make it bash's $'...' form,
// \xNN for each, so that a pasted command never holds a control byte.
std::string shell_word(const std::string &text);

// WORDS as shell words, each after a space: " saa7134 'a b'".
std::string shell_words(const std::vector<std::string> &words);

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

} // namespace tvcards

#endif
