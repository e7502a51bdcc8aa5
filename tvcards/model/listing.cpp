// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/listing.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// One blank-separated piece of a listing line. In drivername=bttv the key is "drivername" and the
// value "bttv"; a bare word or a quoted string fills only the value.
struct Token {
	std::string key; // empty when the token is not key=value
	std::string value;
	// Set when the value stood in quotes. parse_card then takes it for a name even if it reads "*"
	// or holds a colon.
	bool quoted = false;
};

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r';
}

// Reads a quoted string starting at the quote at line[pos].
Error read_quoted(const std::string &line, size_t &pos, std::string &out)
{
	int hi, lo;
	char c;

	for (pos++; pos < line.size(); pos++) {
		c = line[pos];
		if (c == '"') {
			pos++;
			return Error();
		}
		if (c != '\\') {
			out += c;
			continue;
		}
		// A backslash as the last character of the line has nothing to escape, so the string
		// counts as unterminated.
		if (++pos >= line.size())
			break;
		switch (line[pos]) {
		case '\\':
		case '"':
			out += line[pos];
			break;
		case 'n':
			out += '\n';
			break;
		case 't':
			out += '\t';
			break;
		case 'r':
			out += '\r';
			break;
		case '0':
			out += '\0';
			break;
		case 'x':
			// Both digits are checked against the end of the line before use. "\x41" gives 4 * 16
			// + 1 = 65, an 'A'. POS then moves to the last digit, and the loop's own step goes
			// past it.
			hi = pos + 1 < line.size() ? xdigit_value(line[pos + 1])
						   : -1;
			lo = pos + 2 < line.size() ? xdigit_value(line[pos + 2])
						   : -1;
			if (hi < 0 || lo < 0) {
				return Error(
					"\\x needs two hexadecimal digits");
			}
			out += (char)(hi * 16 + lo);
			pos += 2;
			break;
		default:
			return Error(std::string("unknown escape \\") +
				     line[pos]);
		}
	}
	return Error("unterminated string");
}

// Splits one line into tokens up to its end or a '#' outside quotes. A blank or comment line gives
// no token and no error, which parse_listing relies on to pass such lines over.
Error tokenize(const std::string &line, std::vector<Token> &tokens)
{
	size_t pos = 0;

	for (;;) {
		while (pos < line.size() && is_blank(line[pos]))
			pos++;
		if (pos >= line.size() || line[pos] == '#')
			return Error();
		Token t;
		if (line[pos] != '"') {
			size_t start = pos;
			// A word ends at '=' as well, so that a field name can be told from a bare word. A
			// quote right after a word, as in abc"d", is refused rather than split in two.
			while (pos < line.size() && !is_blank(line[pos]) &&
			       line[pos] != '#' && line[pos] != '=' &&
			       line[pos] != '"')
				pos++;
			std::string word = line.substr(start, pos - start);
			if (pos < line.size() && line[pos] == '=') {
				if (word.empty()) {
					return Error(
						"'=' without a field name");
				}
				t.key = word;
				pos++;
			} else if (pos < line.size() && line[pos] == '"') {
				return Error("stray quote after '" + word +
					     "'");
			} else {
				t.value = word;
				tokens.push_back(t);
				continue;
			}
		}
		// Reached with the key just read, or with no key when the token itself starts with a
		// quote; both kinds of string are read here.
		if (pos < line.size() && line[pos] == '"') {
			t.quoted = true;
			if (Error e = read_quoted(line, pos, t.value))
				return e;
			if (pos < line.size() && !is_blank(line[pos]) &&
			    line[pos] != '#') {
				return Error("text after closing quote");
			}
		} else {
			// Unlike a word, a value may hold '=': desc=a=b has the value "a=b". One that ends at
			// once, as in "desc= x", is empty, and "x" becomes a token of its own.
			size_t start = pos;
			while (pos < line.size() && !is_blank(line[pos]) &&
			       line[pos] != '#' && line[pos] != '"')
				pos++;
			if (pos < line.size() && line[pos] == '"') {
				return Error("stray quote in value of " +
					     t.key);
			}
			t.value = line.substr(start, pos - start);
		}
		tokens.push_back(t);
	}
}

// One to eight hexadecimal digits, as an identifier of up to 32 bits.
bool parse_hex_id(const std::string &text, int32_t &id)
{
	uint32_t v = 0;

	if (text.empty() || text.size() > 8)
		return false;
	for (char c : text) {
		if (xdigit_value(c) < 0)
			return false;
		v = v * 16 + (uint32_t)xdigit_value(c);
	}
	id = (int32_t)v;
	return true;
}

// "*" is stored as 0, the value a record also has when its sub-identifiers are left out.
bool parse_sub_id(const std::string &text, int32_t &id)
{
	if (text == "*") {
		id = 0;
		return true;
	}
	return parse_hex_id(text, id);
}

// Splits at the first colon; a second one lands in the right half and fails there as no digit.
// STAR lets either half be "*", as in "0070:*", which only sub-identifiers may use. A may already
// be set when B fails.
bool parse_pair(const std::string &text, int32_t &a, int32_t &b, bool star)
{
	size_t colon = text.find(':');

	if (colon == std::string::npos)
		return false;
	if (star)
		return parse_sub_id(text.substr(0, colon), a) &&
		       parse_sub_id(text.substr(colon + 1), b);
	return parse_hex_id(text.substr(0, colon), a) &&
	       parse_hex_id(text.substr(colon + 1), b);
}

// Base 0 takes decimal, 0x hexadecimal and octal with a leading zero, so "010" is 8. 0xffffffff is
// taken as -1, while 4294967295 in decimal is refused.
bool parse_int(const std::string &text, int32_t &value)
{
	const char *s = text.c_str();
	char *end;
	long long v;

	if (text.empty())
		return false;
	// strtoll reports overflow only through errno, so an older value must be cleared first.
	errno = 0;
	v = strtoll(s, &end, 0);
	if (errno != 0 || *end != '\0')
		return false;
	// Hexadecimal may spell the bit pattern of a negative number.
	if (v < INT32_MIN || v > (long long)UINT32_MAX ||
	    (v > INT32_MAX && text.find_first_of("xX") == std::string::npos))
		return false;
	value = (int32_t)(uint32_t)v;
	return true;
}

// Stores VALUE in a fixed-width field padded with zeros. A value of exactly WIDTH bytes fits and
// leaves no terminating zero, so readers must go by the width, as quote_field does.
Error put_text(char *field, size_t width, const std::string &name,
	       const std::string &value)
{
	if (value.size() > width) {
		return Error(name + " is " + std::to_string(value.size()) +
			     " bytes, longer than its " +
			     std::to_string(width));
	}
	memset(field, 0, width);
	value.copy(field, value.size());
	return Error();
}

// Stores one key=value token in REC. The text fields return at once; the numeric ones only choose
// where to store, so that they share one parse and one message.
Error set_field(TVSETFILEINFO &rec, const Token &t)
{
	const std::string &k = t.key;
	int32_t *num = nullptr;

	if (k == "drivername")
		return put_text(rec.drivername, sizeof(rec.drivername), k,
				t.value);
	if (k == "tvstandard")
		return put_text(rec.tvstandard, sizeof(rec.tvstandard), k,
				t.value);
	if (k == "desc")
		return put_text(rec.desc, sizeof(rec.desc), k, t.value);
	if (k == "serial")
		return put_text(rec.serial, sizeof(rec.serial), k, t.value);
	if (k == "sign")
		num = &rec.sign;
	else if (k == "detached")
		num = &rec.detached;
	else if (k == "pcitype")
		num = &rec.pcitype;
	if (num == nullptr) {
		return Error("unknown field '" + k + "'");
	}
	if (!parse_int(t.value, *num)) {
		return Error(k + ": not a 32-bit number '" + t.value + "'");
	}
	return Error();
}

// Expects the tokens in order: identifier, optional sub-identifiers, name, then fields in any
// order. TOKENS must not be empty.
Error parse_card(const std::vector<Token> &tokens, TVSETFILEINFO &rec)
{
	std::set<std::string> seen;
	size_t i = 1;

	// What the line leaves out stays zero, and card_line in turn writes no field that is zero, so
	// the two agree.
	memset(&rec, 0, sizeof(rec));
	if (!tokens[0].key.empty() || tokens[0].quoted ||
	    !parse_pair(tokens[0].value, rec.vendor, rec.device, false)) {
		return Error("malformed identifier '" + tokens[0].value +
			     "', expected vendor:device such as 109e:036e");
	}
	// The second token may be sub-identifiers or already the name. Unquoted, "*" or a word with a
	// colon counts as sub-identifiers, so a name like A:B needs quotes.
	if (i < tokens.size() && tokens[i].key.empty() && !tokens[i].quoted &&
	    (tokens[i].value == "*" ||
	     tokens[i].value.find(':') != std::string::npos)) {
		if (tokens[i].value != "*" &&
		    !parse_pair(tokens[i].value, rec.subvendor, rec.subdevice,
				true)) {
			return Error("malformed sub-identifier '" +
				     tokens[i].value +
				     "', expected subvendor:subdevice such as "
				     "0070:13eb or *");
		}
		i++;
	}
	if (i >= tokens.size() || !tokens[i].key.empty()) {
		return Error("missing card name");
	}
	if (Error e = put_text(rec.cardname, sizeof(rec.cardname), "card name",
			       tokens[i].value))
		return e;
	for (i++; i < tokens.size(); i++) {
		const Token &t = tokens[i];
		if (t.key.empty()) {
			return Error("unexpected '" + t.value +
				     "' after the card name (quote names with "
				     "spaces)");
		}
		// The set remembers names rather than values, so a field repeated with the same value is
		// refused too.
		if (!seen.insert(t.key).second) {
			return Error(t.key + " given twice");
		}
		if (Error e = set_field(rec, t))
			return e;
	}
	return Error();
}

// Which directives a listing has given so far, kept across its lines so that a second one of a
// kind is refused.
struct Directives {
	bool count = false;
	// Means something only when count is set; otherwise the number of records is used.
	int32_t count_value = 0;
	bool info = false;
	bool trailing = false;
};

// Handles a line whose first token is an unquoted word starting with '@'. The info and trailing
// bytes go straight into TABLE, but the count waits in D until parse_listing has seen every line.
Error parse_directive(const std::vector<Token> &tokens, CardTable &table,
		      Directives &d)
{
	const std::string &name = tokens[0].value;
	bool *given;

	if (name == "@count")
		given = &d.count;
	else if (name == "@info")
		given = &d.info;
	else if (name == "@trailing")
		given = &d.trailing;
	else {
		return Error("unknown directive '" + name + "'");
	}
	if (tokens.size() != 2 || !tokens[1].key.empty()) {
		return Error(name + " takes one value");
	}
	if (*given) {
		return Error(name + " given twice");
	}
	*given = true;
	const std::string &v = tokens[1].value;
	if (name == "@count") {
		if (!parse_int(v, d.count_value)) {
			return Error("@count: not a 32-bit number '" + v + "'");
		}
		return Error();
	}
	if (name == "@info")
		return put_text(table.head.info, sizeof(table.head.info),
				"@info", v);
	table.trailing = v;
	return Error();
}

} // namespace

// A TEXT shorter than the mark compares unequal and comes back whole. Left in place, the mark
// would become part of the first token.
std::string without_byte_order_mark(const std::string &text)
{
	static const char mark[] = "\xef\xbb\xbf";

	if (text.compare(0, sizeof(mark) - 1, mark) != 0)
		return text;
	return text.substr(sizeof(mark) - 1);
}

// Tokenizes each line and hands it to parse_directive or parse_card, stopping at the first error.
// TABLE is emptied first and is left partly filled on an error.
Error parse_listing(const std::string &name, const std::string &text,
		    CardTable &table)
{
	const std::string plain = without_byte_order_mark(text);
	Directives d;
	LineSplitter lines(plain);
	std::string line;
	bool any = false;

	table = empty_table();
	while (lines.next(line)) {
		std::vector<Token> tokens;
		Error e = tokenize(line, tokens);

		if (!e && !tokens.empty()) {
			// Any directive counts, not only "@count 0"; comments and blank lines do not.
			any = true;
			if (tokens[0].key.empty() && !tokens[0].quoted &&
			    tokens[0].value[0] == '@') {
				e = parse_directive(tokens, table, d);
			} else {
				TVSETFILEINFO rec;
				e = parse_card(tokens, rec);
				table.records.push_back(rec);
			}
		}
		if (e)
			return Error(name, lines.number(), e.message);
	}
	// An empty listing is more often a failed dump or a wrong file than a
	// wish for a table of no card; that one says so with "@count 0".
	if (!any)
		return Error(name, "holds no card (\"@count 0\" makes an "
				   "empty table)");
	// Set last, as the default needs the final number of records and "@count" may stand on any
	// line. Three cards without it give 3; with "@count 2" the header says 2 and all three records
	// stay.
	table.head.infonum =
		d.count ? d.count_value : (int32_t)table.records.size();
	return Error();
}

std::string quote_field(const char *field, size_t width)
{
	size_t len = width;

	// Only zeros at the end are dropped: "ab" and two zeros in a width of 4 gives a length of 2,
	// while a zero between other bytes stays. put_text pads the dropped ones back.
	while (len > 0 && field[len - 1] == '\0')
		len--;
	return quote_bytes(std::string(field, len));
}

namespace
{

// Plain words need no quotes; everything else is quoted.
std::string field_value(const char *field, size_t width)
{
	// The surrounding quotes are taken off to test the text within. A backslash is not a plain
	// character, so text with an escape keeps its quotes, and an empty value stays as a pair of
	// them.
	std::string q = quote_field(field, width);
	std::string inner = q.substr(1, q.size() - 2);

	if (inner.empty())
		return q;
	for (char c : inner)
		if (!isalnum((unsigned char)c) && !strchr("._+-/:,()", c))
			return q;
	return inner;
}

// Looks at the whole width, so bytes behind a first zero also count and the field is not left out
// of the listing.
bool field_set(const char *field, size_t width)
{
	for (size_t i = 0; i < width; i++)
		if (field[i] != '\0')
			return true;
	return false;
}

} // namespace

std::string card_line(const TVSETFILEINFO &r)
{
	std::string ids =
		ids_text(r.vendor, r.device, r.subvendor, r.subdevice);
	// Two four-digit pairs, as in 109e:036e 0070:13eb, take 19 characters, so padding to 20 still
	// leaves a blank before the name. Longer text gets one blank added instead.
	std::string line = ids;

	// Line the names up for the usual four-digit identifiers.
	if (line.size() < 20)
		line.resize(20, ' ');
	else
		line += ' ';
	line += quote_field(r.cardname, sizeof(r.cardname));

	struct {
		const char *name;
		const char *field;
		size_t width;
	} texts[] = {
		{ "drivername", r.drivername, sizeof(r.drivername) },
		{ "tvstandard", r.tvstandard, sizeof(r.tvstandard) },
		{ "desc", r.desc, sizeof(r.desc) },
		{ "serial", r.serial, sizeof(r.serial) },
	};
	// Fields of nothing but zeros are left out, since parse_card starts from a zeroed record.
	for (const auto &t : texts)
		if (field_set(t.field, t.width))
			line += std::string(" ") + t.name + "=" +
				field_value(t.field, t.width);
	struct {
		const char *name;
		int32_t value;
	} nums[] = {
		{ "sign", r.sign },
		{ "detached", r.detached },
		{ "pcitype", r.pcitype },
	};
	for (const auto &n : nums)
		if (n.value != 0)
			line += std::string(" ") + n.name + "=" +
				std::to_string(n.value);
	return line + "\n";
}

// Writes the header's details as directives only where parse_listing would not arrive at them by
// itself. SOURCE appears only in the leading comment.
std::string format_listing(const CardTable &table, const std::string &source)
{
	size_t held = table.records.size();
	int32_t count = table.head.infonum;
	std::string out = "# " + source + ": " + std::to_string(held) +
			  (held == 1 ? " record\n" : " records\n");

	// A table of no record keeps its count line, so that build takes the
	// listing back.
	if (count != (int32_t)held || held == 0)
		out += "@count " + std::to_string(count) + "\n";
	if (field_set(table.head.info, sizeof(table.head.info)))
		out += "@info " +
		       quote_field(table.head.info, sizeof(table.head.info)) +
		       "\n";
	// With a count of 2 and three records the note comes before the third. A negative count, or
	// one beyond the records held, gives no note.
	for (size_t i = 0; i < held; i++) {
		if (count >= 0 && i == (size_t)count)
			out += "# the records below lie beyond the header's "
			       "count and are never read\n";
		out += card_line(table.records[i]);
	}
	if (!table.trailing.empty())
		out += "@trailing " + quote_bytes(table.trailing) + "\n";
	return out;
}

} // namespace tvcards
