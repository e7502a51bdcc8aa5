// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware list reader: turns the system's hardware configuration file into
// the list of installed PCI devices and their four identifiers.
//
// What is read, line by line: next_line gives each line as the reader
// judges it, and key_value says whether it is the key line the group
// expects and what its value is. The fast paths below only find the same
// lines and values sooner, and each is kept because it pays: it gives the
// CPU time that the 50 MiB list of bench/run.sh (default tables) took
// without it, against the reader with all of them, x86_64 / i386.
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

// A line is judged by its first LINE_SIZE - 1 characters.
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

// The value text of at most n characters at str, ending sooner at a zero
// byte, read by strtod behind 0x and cut to 32 bits; -1 when it is 10
// characters or longer.
static int hex_text_value(const char *str, size_t n)
{
	char buf[12];
	double value;
	size_t len;

	for (len = 0; len < n && len < 10 && str[len] != '\0'; len++)
		;
	if (len >= 10)
		return -1;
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

int strhextoint(const char *str)
{
	if (str == NULL)
		return -1;
	return hex_text_value(str, 10);
}

// The file is read a large block at a time and each line is taken from the
// block where it lies. The fuzzing build makes the block small, so that
// short inputs cross its edges as often as a large file does.
#ifndef TVDETECT_READ_BLOCK
#define READ_BLOCK 262144
#else
#define READ_BLOCK TVDETECT_READ_BLOCK
#endif
static_assert(READ_BLOCK >= 2 * LINE_SIZE, "a block holds a line's part");

struct hw_reader {
	FILE *fp;
	char *pos; // first byte not yet taken
	char *end; // end of the bytes read so far
	int in_tail; // pos is within a long line, past its judged part
	int at_end; // the stream gave all it has
	int failed; // and ended with a read error
	char buf[READ_BLOCK];
};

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

// Passes over the rest of a long line, up to and including its line feed;
// returns 0 when the file ends first.
static int skip_tail(struct hw_reader *r)
{
	const char *lf;

	while (r->in_tail) {
		lf = (const char *)memchr(r->pos, '\n',
					  (size_t)(r->end - r->pos));
		if (lf != NULL) {
			r->pos = (char *)lf + 1;
			r->in_tail = 0;
		} else {
			r->pos = r->end;
			if (!refill(r))
				return 0;
		}
	}
	return 1;
}

// Takes the next line: *text and *len are the part it is judged by, its
// first LINE_SIZE - 1 characters at most, without the line feed. The rest
// of a longer line is never a line of its own. A last line without a line
// feed counts whole, unless a read error cut it. Returns 0 when no line is
// left. *text stays valid until the next call.
static int next_line(struct hw_reader *r, const char **text, size_t *len)
{
	const char *lf;
	size_t have;

	if (r->in_tail && !skip_tail(r))
		return 0;
	if (r->end - r->pos < LINE_SIZE)
		refill(r);
	have = (size_t)(r->end - r->pos);
	if (have > LINE_SIZE)
		have = LINE_SIZE;
	*text = r->pos;
	lf = (const char *)memchr(r->pos, '\n', have);
	if (lf != NULL) {
		*len = (size_t)(lf - r->pos);
		if (*len > LINE_SIZE - 1)
			*len = LINE_SIZE - 1;
		r->pos = (char *)lf + 1;
		return 1;
	}
	if (have == LINE_SIZE) {
		*len = LINE_SIZE - 1;
		r->pos += LINE_SIZE;
		r->in_tail = 1;
		return 1;
	}
	if (have == 0 || r->failed)
		return 0;
	*len = have;
	r->pos = r->end;
	return 1;
}

// Whether the n characters at s begin with the given key.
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
// its value in *value and returns 1; else returns 0. The line's text ends
// at its first zero byte: spaces, the key (more characters may follow
// it), a ':', spaces and the value text. Without a ':' the value text is
// empty, which reads as 0.
static int key_value(const char *text, size_t len, int key, int *value)
{
	const char *end = text + len;
	const char *tmp1 = text;

	while (tmp1 < end && *tmp1 == ' ')
		tmp1++;
	if (!has_key(tmp1, (size_t)(end - tmp1), key))
		return 0;
	tmp1 += hw_key_len[key];
	while (tmp1 < end && *tmp1 != ':' && *tmp1 != '\0')
		tmp1++;
	if (tmp1 == end || *tmp1 == '\0') {
		*value = 0;
		return 1;
	}
	tmp1++;
	while (tmp1 < end && *tmp1 == ' ')
		tmp1++;
	*value = hex_text_value(tmp1, (size_t)(end - tmp1));
	return 1;
}

// Fast path: while no group is open, every line but a "vendorId" one is
// passed over; instead of taking those lines one by one, look for the
// letter v and stop only where one starts a "vendorId" line (the key
// within the judged part, after nothing but spaces), leaving r->pos at the
// start of that line, or of the last line of the file. Without it: 1.23 /
// 1.63 times.
static void skip_to_vendor(struct hw_reader *r)
{
	const char *lf, *v, *b, *p;

	for (;;) {
		if (r->in_tail && !skip_tail(r))
			return;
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
		// Every whole line in the block has been looked through; what
		// follows the last line feed may go on in the next block.
		lf = (const char *)memrchr(r->pos, '\n',
					   (size_t)(r->end - r->pos));
		if (lf != NULL)
			r->pos = (char *)lf + 1;
		if (r->end - r->pos >= LINE_SIZE) {
			// A long line, its judged part looked through.
			r->pos += LINE_SIZE;
			r->in_tail = 1;
			continue;
		}
		if (!refill(r))
			return;
	}
}

// The value of each byte as a hexadecimal digit, 16 or more for none.
// clang-format off
#define NO 0xff
#define NO_DIGITS_16 NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO, NO
static const unsigned char hex_digit_value[256] = {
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

// Fast path: the usual key line, the key, ':', spaces, at most eight hex
// digits and the line feed, whole within the judged part, read in one pass
// without a search for its line feed first and without strtod. Returns 1
// with the value in *value and the line taken; else takes nothing and
// returns 0, and next_line and key_value judge the line. Without it:
// 1.78 / 2.18 times.
static int quick_key_value(struct hw_reader *r, int key, int *value)
{
	const char *p = r->pos;
	// The furthest a line feed may lie for the line to be judged whole.
	const char *lim = r->pos + LINE_SIZE - 1;
	const char *stop;
	uint32_t digits = 0;
	unsigned d;

	if (r->in_tail || r->end - r->pos < LINE_SIZE)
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
	for (stop = p + 8;
	     p < stop && (d = hex_digit_value[(unsigned char)*p]) < 16; p++)
		digits = digits * 16 + d;
	if (*p != '\n')
		return 0;
	*value = digits > INT_MAX ? INT_MIN : (int)digits;
	r->pos = (char *)p + 1;
	return 1;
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

// Fast path: the "g_hw_info_num=%d\n" lines are gathered in out[] and
// handed to standard error a few hundred at a time, their digits written by
// hand; nothing else is written to standard error while the list is read,
// so the bytes and their order are those of one fprintf per line, which
// on the unbuffered stream costs far more (doc/performance.md).
struct count_lines {
	size_t used;
	char out[8192];
};

#define COUNT_HEAD "g_hw_info_num="
#define COUNT_HEAD_LEN (sizeof(COUNT_HEAD) - 1)

static void count_flush(struct count_lines *c)
{
	fwrite(c->out, 1, c->used, stderr);
	c->used = 0;
}

static void print_count(struct count_lines *c, int n)
{
	size_t digits = 1;
	char *p;
	int m;

	for (m = n; m >= 10; m /= 10)
		digits++;
	if (c->used + COUNT_HEAD_LEN + digits + 1 > sizeof(c->out))
		count_flush(c);
	memcpy(c->out + c->used, COUNT_HEAD, COUNT_HEAD_LEN);
	p = c->out + c->used + COUNT_HEAD_LEN + digits;
	*p = '\n';
	do {
		*--p = (char)('0' + n % 10);
		n /= 10;
	} while (n > 0);
	c->used += COUNT_HEAD_LEN + digits + 1;
}

// Fast path: a large list is filled page by page as it is read; in huge
// pages, the faults that bring its memory in cost a small part of what they
// cost in small ones. Only advice: the list is the same either way.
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
	PHWCONFINFO tmp_info;
	const char *lineinfo;
	size_t linelen;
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
	reader.in_tail = 0;
	reader.at_end = 0;
	reader.failed = 0;
	count.used = 0;
	// Groups of the four key lines, one after the other; a line that
	// breaks a group may start the next.
	for (;;) {
		if (key == 0)
			skip_to_vendor(&reader);
		if (!quick_key_value(&reader, key, &value)) {
			if (!next_line(&reader, &lineinfo, &linelen))
				break;
			if (!key_value(lineinfo, linelen, key, &value)) {
				if (key == 0)
					continue;
				key = 0;
				if (!key_value(lineinfo, linelen, key, &value))
					continue;
			}
		}
		// Only a file that grew after its size was taken can get here.
		if (key == 0 && (size_t)g_hw_info_num >= room)
			break;
		store_id(tmp_info, key, value);
		if (++key < 4)
			continue;
		key = 0;
		tmp_info++;
		g_hw_info_num++;
		print_count(&count, g_hw_info_num);
	}

	count_flush(&count);
	fclose(fp);
	return 1;
}
