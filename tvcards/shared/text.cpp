// SPDX-License-Identifier: GPL-2.0-or-later
#include "shared/text.h"

#include <cstdio>

#include "shared/ids.h"

namespace tvcards
{

namespace
{

// The length of the UTF-8 sequence at S[I] that is kept, or 0: a byte to
// escape. With CONTROLS, control characters are escaped too.
size_t kept_sequence(const std::string &s, size_t i, bool controls)
{
	const unsigned char c = (unsigned char)s[i];
	size_t n;
	unsigned cp;

	if (c < 0x80)
		return !controls || (c >= 0x20 && c < 0x7f) ? 1 : 0;
	// 80 to bf can only continue a sequence, c0 and c1 could only start overlong ones, and lead
	// bytes above f4 lie beyond Unicode.
	if (c < 0xc2 || c > 0xf4)
		return 0;
	n = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
	if (i + n > s.size())
		return 0;
	// The mask keeps the lead byte's payload bits: 0x1f, 0x0f or 0x07 for n of 2, 3 or 4. For e2
	// 82 ac cp goes from 0x2 to 0x82 to 0x20ac.
	cp = c & (0x7f >> n);
	for (size_t k = 1; k < n; k++) {
		const unsigned char t = (unsigned char)s[i + k];
		if ((t & 0xc0) != 0x80)
			return 0;
		cp = cp << 6 | (t & 0x3f);
	}
	// Overlong forms, surrogates, beyond Unicode, and the C1 controls.
	if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
	    (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff ||
	    (controls && cp >= 0x80 && cp <= 0x9f))
		return 0;
	return n;
}

std::string hex_escape(unsigned char c)
{
	char buf[8];

	snprintf(buf, sizeof(buf), "\\x%02x", c);
	return buf;
}

std::string escaped(const std::string &text, bool controls)
{
	std::string out;

	for (size_t i = 0; i < text.size();) {
		const size_t n = kept_sequence(text, i, controls);
		if (n == 0) {
			out += hex_escape((unsigned char)text[i]);
			// One byte is stepped over, not the whole failed sequence, so what follows is judged
			// afresh: e2 82 41 gives \xe2\x82A.
			i++;
			continue;
		}
		out.append(text, i, n);
		i += n;
	}
	return out;
}

} // namespace

std::string printable(const std::string &text)
{
	return escaped(text, true);
}

std::string name_text(const std::string &name)
{
	std::string out;

	for (char c : name)
		out += c == '\\' ? std::string("\\x5c") : std::string(1, c);
	return out;
}

std::string printable_lines(const std::string &text)
{
	std::string out;
	size_t start = 0, end;

	for (; (end = text.find('\n', start)) != std::string::npos;
	     start = end + 1)
		out += printable(text.substr(start, end - start)) + "\n";
	// Text that ends in a line feed leaves an empty rest here, so no extra line is made.
	return out + printable(text.substr(start));
}

std::string utf8_text(const std::string &text)
{
	return escaped(text, false);
}

std::string shell_word(const std::string &text)
{
	static const char plain[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop"
				    "qrstuvwxyz0123456789_@%+=:,./-";
	std::string out;

	// The empty word falls through to the quotes and becomes ''; unquoted it would vanish from the
	// command.
	if (!text.empty() && text.find_first_not_of(plain) == std::string::npos)
		return text;
	if (printable(text) == text) {
		out = "'";
		// A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
		// quote added and the quoting opened again: it's becomes 'it'\''s'.
		for (char c : text)
			out += c == '\'' ? std::string("'\\''")
					 : std::string(1, c);
		return out + "'";
	}
	// Bytes from 0x80 up are escaped in this form even where they are valid UTF-8. The escape has
	// two digits each time, which keeps a hex digit that follows out of it.
	out = "$'";
	for (size_t i = 0; i < text.size(); i++) {
		const unsigned char c = (unsigned char)text[i];
		if (c == '\\' || c == '\'')
			out += std::string("\\") + (char)c;
		else if (c >= 0x20 && c < 0x7f)
			out += (char)c;
		else
			out += hex_escape(c);
	}
	return out + "'";
}

std::string shell_words(const std::vector<std::string> &words)
{
	std::string s;

	for (const std::string &w : words)
		s += " " + shell_word(w);
	return s;
}

std::string plural(size_t n, const char *one, const char *many)
{
	if (n == 1)
		return "1 " + std::string(one);
	return std::to_string(n) + " " +
	       (many != nullptr ? std::string(many) : one + std::string("s"));
}

std::string listed_words(const std::vector<std::string> &words,
			 const char *last)
{
	std::string s;

	// The first word is tested before the last, so a single word gets no LAST.
	for (size_t i = 0; i < words.size(); i++)
		s += (i == 0		      ? ""
		      : i + 1 == words.size() ? std::string(" ") + last + " "
					      : std::string(", ")) +
		     words[i];
	return s;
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
	// After a last line without a line feed pos_ ends one past the size, hence the >= above. After
	// "a\n" it equals the size, so no empty line follows.
	pos_ = end + 1;
	number_++;
	return true;
}

std::vector<std::string> blank_words(const std::string &line)
{
	std::vector<std::string> w;
	size_t pos = 0, end;

	for (;;) {
		pos = line.find_first_not_of(" \t\r", pos);
		if (pos == std::string::npos)
			return w;
		end = line.find_first_of(" \t\r", pos);
		if (end == std::string::npos)
			end = line.size();
		w.push_back(line.substr(pos, end - pos));
		pos = end;
	}
}

std::string quote_bytes(const std::string &bytes)
{
	static const char hex[] = "0123456789abcdef";
	std::string q = "\"";

	for (size_t i = 0; i < bytes.size(); i++) {
		unsigned char c = (unsigned char)bytes[i];
		if (c == '"' || c == '\\') {
			q += '\\';
			q += (char)c;
		} else if (c == '\n') {
			q += "\\n";
		} else if (c == '\t') {
			q += "\\t";
		} else if (c == '\r') {
			q += "\\r";
		} else if (c >= 0x20 && c < 0x7f) {
			q += (char)c;
		} else if (c == 0 && (i + 1 == bytes.size() ||
				      xdigit_value(bytes[i + 1]) < 0)) {
			// The short form is used at the end, or where xdigit_value finds no digit in the next
			// byte. Otherwise \x00 is written, so that the digit is not taken into the escape:
			// bytes 00 37 give \x007 and not \07.
			q += "\\0";
		} else {
			q += "\\x";
			q += hex[c >> 4];
			q += hex[c & 15];
		}
	}
	return q + "\"";
}

} // namespace tvcards
