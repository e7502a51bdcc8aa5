// Hardware list reader: turns the system's hardware configuration file into
// the list of installed PCI devices and their four identifiers.
#include "checktv.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

PHWCONFINFO g_hw_info = NULL;
int g_hw_info_num = 0;

// A counted entry takes at least its four keys' 38 bytes of the file, so one
// entry per 38 bytes is room for every device the file can hold.
#define HW_ENTRY_MIN_BYTES 38

#define LINE_SIZE 256

static const size_t hw_key_len[4] = { 8, 8, 11, 11 };

int get_file_size(const char *filename)
{
	struct stat st;

	if (filename == NULL || stat(filename, &st) != 0)
		return 0;
	if (st.st_size > INT_MAX)
		return INT_MAX;
	return (int)st.st_size;
}

// The value of each byte as a hexadecimal digit, 16 or more for none.
// clang-format off
#define NO 0xff
#define NO_DIGITS_16 NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO
static const unsigned char hex_value[256] = {
	NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16,
	0, 1, 2, 3, 4, 5, 6, 7, 8, 9, NO, NO, NO, NO, NO, NO,
	NO, 10, 11, 12, 13, 14, 15, NO, NO, NO, NO, NO, NO, NO, NO, NO,
	NO_DIGITS_16,
	NO, 10, 11, 12, 13, 14, 15, NO, NO, NO, NO, NO, NO, NO, NO, NO,
	NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16,
	NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16, NO_DIGITS_16,
};
#undef NO_DIGITS_16
#undef NO
// clang-format on

// The text of len characters read by strtod behind 0x, cut to 32 bits.
static int __attribute__((noinline)) strtod_to_int(const char *str, size_t len)
{
	char buf[12];
	double value;

	memset(buf, 0, sizeof(buf));
	buf[0] = '0';
	buf[1] = 'x';
	memcpy(buf + 2, str, len);
	value = strtod(buf, NULL);
	// The text carries no sign, so value is never negative; anything from
	// 2^31 up, infinity included, is cut to the lowest 32-bit value.
	if (!(value < 2147483648.0))
		return INT_MIN;
	return (int)value;
}

// strhextoint without the null test, inlined into the reader, which calls
// it for every value; the float reading is kept out of line.
static inline int hex_text_to_int(const char *str)
{
	size_t len;
	int64_t digits = 0;
	const char *p;
	int d;

	// Plain digits, the usual case, need no float parsing: nine hex digits
	// are exact in a double, so the result is the one strtod gives. The
	// digits are read on the way to the length, which is looked at first.
	for (p = str; p - str < 10 && (d = hex_value[(unsigned char)*p]) < 16;
	     p++)
		digits = digits * 16 + d;
	for (len = (size_t)(p - str); len < 10 && str[len] != '\0'; len++)
		;
	if (len >= 10)
		return -1;
	if (*p != '.' && *p != 'p' && *p != 'P')
		return digits > INT_MAX ? INT_MIN : (int)digits;
	return strtod_to_int(str, len);
}

int strhextoint(const char *str)
{
	if (str == NULL)
		return -1;
	return hex_text_to_int(str);
}

// The hardware list is read a large block at a time and its lines are taken
// from the block where they lie: a file of hundreds of thousands of devices
// then costs one search for the line feed per line and a few byte
// compares, instead of a stream call, a copy and a string scan per line.
// Every line is judged exactly as if it had been read on its own into the
// LINE_SIZE buffer: by its first LINE_SIZE - 1 characters, without its line
// feed, and up to its first zero byte.
//
// The fuzzing build makes the block small, so that short inputs cross its
// edges as often as a large file does.
#ifndef TVDETECT_READ_BLOCK
#define READ_BLOCK 262144
#else
#define READ_BLOCK TVDETECT_READ_BLOCK
#endif
static_assert(READ_BLOCK >= 2 * LINE_SIZE, "a block holds a long line's part");

struct hw_reader {
	FILE *fp;
	char *pos; // first byte not yet taken
	char *end; // end of the bytes read so far
	int at_end; // the stream gave all it has
	int failed; // and ended with a read error
	// One byte beyond the bytes read, for the zero byte that ends the
	// last line's value text.
	char buf[READ_BLOCK + 1];
};

// The first line feed at or after p, or the reader's end when there is
// none before it.
static const char *find_lf(const struct hw_reader *r, const char *p)
{
	const char *nl = (const char *)memchr(p, '\n', (size_t)(r->end - p));

	return nl != NULL ? nl : r->end;
}

// Reads more of the file behind the bytes not yet taken; returns 0 when
// nothing more came.
static int refill(struct hw_reader *r)
{
	size_t have = (size_t)(r->end - r->pos);
	size_t n;

	if (r->at_end)
		return 0;
	memmove(r->buf, r->pos, have);
	r->pos = r->buf;
	r->end = r->buf + have;
	n = fread(r->end, 1, READ_BLOCK - have, r->fp);
	r->end += n;
	if (n < READ_BLOCK - have) {
		r->at_end = 1;
		r->failed = ferror(r->fp) != 0;
	}
	return n > 0;
}

// Takes the next line: its text (at most LINE_SIZE - 1 characters, line
// feed removed) in *text and *len. Returns 0 when there is no line left.
// A line longer than the buffer is judged by the part that fits; the rest
// of it, up to and including its line feed, is skipped and never taken as
// a line of its own.
static inline int next_line(struct hw_reader *r, char *lineinfo, char **text,
			    size_t *len)
{
	const char *nl;
	size_t have;

	for (;;) {
		have = (size_t)(r->end - r->pos);
		nl = find_lf(r, r->pos);
		if (nl < r->end) {
			*text = r->pos;
			*len = (size_t)(nl - r->pos);
			if (*len > LINE_SIZE - 1)
				*len = LINE_SIZE - 1;
			r->pos = (char *)nl + 1;
			return 1;
		}
		if (have >= LINE_SIZE - 1)
			break;
		if (refill(r))
			continue;
		// The last line, without a line feed; a read error loses it,
		// as it loses a line a stream read cannot finish.
		if (r->pos == r->end || r->failed)
			return 0;
		*text = r->pos;
		*len = (size_t)(r->end - r->pos);
		r->pos = r->end;
		return 1;
	}

	// A long line: keep the part that fits, skip to its line feed.
	memcpy(lineinfo, r->pos, LINE_SIZE - 1);
	lineinfo[LINE_SIZE - 1] = '\0';
	r->pos += LINE_SIZE - 1;
	for (;;) {
		nl = find_lf(r, r->pos);
		if (nl < r->end) {
			r->pos = (char *)nl + 1;
			break;
		}
		r->pos = r->end;
		if (refill(r) <= 0)
			break;
	}
	*text = lineinfo;
	*len = LINE_SIZE - 1;
	return 1;
}

// While no group is open, every line but a "vendorId" one is passed over;
// rather than taking those lines one by one, look for the letter v and
// take the line only where one starts a "vendorId" line: the key within the
// first LINE_SIZE - 1 characters, after nothing but spaces. Leaves r->pos
// at the start of such a line, or of the last line of the file; the line is
// then judged as usual. r->pos is always the start of a line.
static void skip_to_vendor(struct hw_reader *r, char *lineinfo)
{
	const char *lf, *v, *b, *p;
	char *text;
	size_t len;

	for (;;) {
		for (p = r->pos; p + 8 <= r->end; p = v + 1) {
			v = (const char *)memchr(p, 'v',
						 (size_t)(r->end - p) - 7);
			if (v == NULL)
				break;
			for (b = v; b > r->pos && b[-1] == ' '; b--)
				;
			if ((b == r->pos || b[-1] == '\n') &&
			    v - b <= LINE_SIZE - 1 - 8 &&
			    memcmp(v, "vendorId", 8) == 0) {
				r->pos = (char *)b;
				return;
			}
		}
		// Every complete line in the buffer has been looked through;
		// what follows the last line feed may go on in the next
		// block.
		lf = (const char *)memrchr(r->pos, '\n',
					   (size_t)(r->end - r->pos));
		if (lf != NULL)
			r->pos = (char *)lf + 1;
		if (r->end - r->pos >= LINE_SIZE - 1) {
			// A long line, its judged part looked through.
			next_line(r, lineinfo, &text, &len);
			continue;
		}
		if (!refill(r))
			return;
	}
}

// Whether the text at s, n characters, begins with the given key. The keys
// are spelled out so that each compare is a couple of word loads.
static inline int has_key(const char *s, size_t n, int key)
{
	switch (key) {
	case 0:
		return n >= 8 && memcmp(s, "vendorId", 8) == 0;
	case 1:
		return n >= 8 && memcmp(s, "deviceId", 8) == 0;
	case 2:
		return n >= 11 && memcmp(s, "subVendorId", 11) == 0;
	default:
		return n >= 11 && memcmp(s, "subDeviceId", 11) == 0;
	}
}

// When the line of len characters at text is the given key's line, stores
// the number its value text gives in *value and returns 1; else returns 0.
// The line ends at its first zero byte: before the key there are only
// spaces and the key's own letters, so a zero byte can only cut the part
// from the ':' on. The byte after the line (its line feed, the first of the
// characters past the part that fits, or the reader's end) is overwritten
// with a zero byte to end the value text where it lies.
static int key_value(char *text, size_t len, int key, int *value)
{
	char *end = text + len;
	char *tmp1 = text;

	while (tmp1 < end && *tmp1 == ' ')
		tmp1++;
	if (!has_key(tmp1, (size_t)(end - tmp1), key))
		return 0;
	tmp1 += hw_key_len[key];
	while (tmp1 < end && *tmp1 != ':' && *tmp1 != '\0')
		tmp1++;
	if (tmp1 == end || *tmp1 == '\0') {
		// No ':' on the line: the value text is empty, which
		// strhextoint reads as 0.
		*value = 0;
		return 1;
	}
	tmp1++;
	while (tmp1 < end && *tmp1 == ' ')
		tmp1++;
	*end = '\0';
	*value = hex_text_to_int(tmp1);
	return 1;
}

// The usual key line, the key, ':', spaces, at most eight hex digits and
// the line feed, read in one pass from the block without a search for its
// line feed first. Returns 1 with the value in *value and the line taken
// when the line is of that form and whole within the judged part; else
// takes nothing and returns 0, and next_line and key_value judge the line.
// What it gives is what they give: the line's text is its bytes up to the
// line feed, no zero byte among them, and its value text the digits.
static inline int quick_key_value(struct hw_reader *r, int key, int *value)
{
	const char *p = r->pos;
	// The furthest a line feed may lie for the line to be judged whole.
	const char *lim = r->pos + LINE_SIZE - 1;
	const char *stop;
	uint32_t digits = 0;
	int d;

	if (r->end - r->pos < LINE_SIZE)
		return 0;
	while (p < lim && *p == ' ')
		p++;
	if (!has_key(p, (size_t)(lim - p), key))
		return 0;
	p += hw_key_len[key];
	if (p == lim || *p != ':')
		return 0;
	p++;
	while (p < lim && *p == ' ')
		p++;
	if (lim - p < 8)
		return 0;
	for (stop = p + 8; p < stop && (d = hex_value[(unsigned char)*p]) < 16;
	     p++)
		digits = digits * 16 + (uint32_t)d;
	if (*p != '\n')
		return 0;
	*value = digits > INT_MAX ? INT_MIN : (int)digits;
	r->pos = (char *)p + 1;
	return 1;
}

// Takes lines up to the next that gives the value of *key, or that starts
// a new group when the open one is broken (*key is then 0); returns 0 when
// the list has no such line left.
static inline int next_value(struct hw_reader *r, char *lineinfo, int *key,
			     int *value)
{
	char *text;
	size_t len;
	int found;

	for (;;) {
		if (*key == 0)
			skip_to_vendor(r, lineinfo);
		// Each key's own copy, its compare made with the key's letters.
		switch (*key) {
		case 0:
			found = quick_key_value(r, 0, value);
			break;
		case 1:
			found = quick_key_value(r, 1, value);
			break;
		case 2:
			found = quick_key_value(r, 2, value);
			break;
		default:
			found = quick_key_value(r, 3, value);
			break;
		}
		if (found)
			return 1;
		if (!next_line(r, lineinfo, &text, &len))
			return 0;
		if (key_value(text, len, *key, value))
			return 1;
		if (*key == 0)
			continue;
		// The group is broken; the line may still start the next.
		*key = 0;
		if (key_value(text, len, *key, value))
			return 1;
	}
}

static void store_id(PHWCONFINFO entry, int key, int value)
{
	switch (key) {
	case 0:
		entry->vendor = value;
		break;
	case 1:
		entry->device = value;
		break;
	case 2:
		entry->subvendor = value;
		break;
	default:
		entry->subdevice = value;
		break;
	}
}

// The "g_hw_info_num=%d\n" lines. The line is kept ready from one device to
// the next: the count's digits are counted up in place, so that a line
// costs no formatting, and it is copied whole, a fixed size, of which the
// line's own bytes count. Lines are gathered in out[] and handed to the
// stream a few hundred at a time; nothing else is written to standard
// error while the list is read, so the bytes and their order are the same.
struct count_lines {
	char line[32];
	size_t len;
	size_t used;
	char out[8192];
};

static const char count_head[] = "g_hw_info_num=";
#define COUNT_HEAD_LEN (sizeof(count_head) - 1)

static void count_start(struct count_lines *c)
{
	memcpy(c->line, count_head, COUNT_HEAD_LEN);
	c->line[COUNT_HEAD_LEN] = '0';
	c->line[COUNT_HEAD_LEN + 1] = '\n';
	c->len = COUNT_HEAD_LEN + 2;
	c->used = 0;
}

static void count_flush(struct count_lines *c)
{
	fwrite(c->out, 1, c->used, stderr);
	c->used = 0;
}

// Counts up by one and adds the line for the new count.
static void count_print(struct count_lines *c)
{
	char *first = c->line + COUNT_HEAD_LEN;
	char *d = c->line + c->len - 2;

	while (d >= first && *d == '9')
		*d-- = '0';
	if (d < first) {
		// All nines: one digit more.
		*first = '1';
		c->line[c->len - 1] = '0';
		c->line[c->len] = '\n';
		c->len++;
	} else {
		(*d)++;
	}
	if (c->used + sizeof(c->line) > sizeof(c->out))
		count_flush(c);
	memcpy(c->out + c->used, c->line, sizeof(c->line));
	c->used += c->len;
}

// A large list is filled page by page as it is read; in huge pages, the
// faults that bring its memory in cost a few hundredths of what they cost in
// small ones. Only advice: the list is the same either way.
static void advise_huge(void *block, size_t size)
{
#ifdef MADV_HUGEPAGE
	const size_t huge = (size_t)2 << 20;
	char *start = (char *)block;
	size_t skip = (huge - (uintptr_t)block % huge) % huge;

	if (size >= skip + huge) {
		start += skip;
		madvise(start, (size - skip) / huge * huge, MADV_HUGEPAGE);
	}
#else
	(void)block;
	(void)size;
#endif
}

int parse_hw_conf(const char *filename)
{
	static struct hw_reader reader;
	static struct count_lines count;
	char lineinfo[LINE_SIZE];
	PHWCONFINFO tmp_info;
	size_t room;
	int value;
	int filesize;
	int key = 0;
	FILE *fp;

	if (filename == NULL)
		return -1;
	filesize = get_file_size(filename);
	if (filesize <= 0)
		return -1;
	fp = fopen(filename, "r");
	if (fp == NULL)
		return -1;

	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;

	room = ((size_t)filesize + HW_ENTRY_MIN_BYTES - 1) / HW_ENTRY_MIN_BYTES;
	if (room <= SIZE_MAX / sizeof(HWCONFINFO))
		g_hw_info = (PHWCONFINFO)malloc(room * sizeof(HWCONFINFO));
	if (g_hw_info == NULL) {
		fprintf(stderr, "Malloc error!\n");
		fclose(fp);
		return -1;
	}
	advise_huge(g_hw_info, room * sizeof(HWCONFINFO));

	tmp_info = g_hw_info;
	fprintf(stderr, "filesize num= %d\n", filesize);
	reader.fp = fp;
	reader.pos = reader.buf;
	reader.end = reader.buf;
	reader.at_end = 0;
	reader.failed = 0;
	count_start(&count);
	while (next_value(&reader, lineinfo, &key, &value)) {
		// Only a file that grew after its size was taken can get here.
		if (key == 0 && (size_t)g_hw_info_num >= room)
			break;
		store_id(tmp_info, key, value);
		if (++key < 4)
			continue;
		key = 0;
		tmp_info++;
		g_hw_info_num++;
		count_print(&count);
	}

	count_flush(&count);
	fflush(stderr);
	fclose(fp);
	return 1;
}
