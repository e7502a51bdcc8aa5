// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware list reader: turns the system's hardware configuration file into
// the list of installed PCI devices and their four identifiers.
//
// What is read, line by line: next_line gives each line as the reader
// judges it, and key_value says whether it is the key line the group
// expects and what its value is; next_hw_conf_group puts the lines together
// into groups, and is the one place that does, for parse_hw_conf and for
// the companion tools, which show the line of each entry. The fast paths
// below only find the same lines and values sooner, and each is kept
// because it pays: doc/performance.md gives the CPU time that the 50 MiB
// list of bench/run.sh took without each.
#include "checktv.h"
#include "report.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

PHWCONFINFO g_hw_info = NULL;
int g_hw_info_num = 0;
TVREPORT g_report;

// A counted entry takes at least its four keys' 38 bytes of the file, so one
// entry per 38 bytes is room for every device the file can hold.
#define HW_ENTRY_MIN_BYTES 38

#define KEY0 "vendorId"
#define KEY1 "deviceId"
#define KEY2 "subVendorId"
#define KEY3 "subDeviceId"
#define KEY_LEN(k) (sizeof(k) - 1)

const char *const hw_conf_key[HW_KEY_NUM] = { KEY0, KEY1, KEY2, KEY3 };

static_assert(HW_ENTRY_MIN_BYTES == KEY_LEN(KEY0) + KEY_LEN(KEY1) +
					    KEY_LEN(KEY2) + KEY_LEN(KEY3),
	      "an entry takes its four keys");

static const size_t hw_key_len[HW_KEY_NUM] = { KEY_LEN(KEY0), KEY_LEN(KEY1),
					       KEY_LEN(KEY2), KEY_LEN(KEY3) };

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

// The number of the line that r->pos is in, the line feeds before it
// counted from where the last count stopped.
static int32_t count_to_pos(PHWCONFREADER r)
{
	const char *p = r->counted;

	while ((p = (const char *)memchr(p, '\n', (size_t)(r->pos - p))) !=
	       NULL) {
		p++;
		r->line++;
	}
	r->counted = r->pos;
	return r->line;
}

// The number of the line taken last: that of r->pos, less one when the
// line ended in a line feed (the judged part of a long line and a last line
// without one leave r->pos within the line).
static int32_t taken_line(PHWCONFREADER r)
{
	int32_t at_pos = count_to_pos(r);

	return !r->in_tail && r->pos[-1] == '\n' ? at_pos - 1 : at_pos;
}

// Reads more of the file behind the bytes not yet taken; returns 0 when
// nothing more came.
static int refill(PHWCONFREADER r)
{
	size_t have = (size_t)(r->end - r->pos);
	size_t n;

	if (r->at_end)
		return 0;
	// The bytes before pos go: their line feeds are counted first.
	if (r->count_lines)
		count_to_pos(r);
	memmove(r->buf, r->pos, have);
	r->pos = r->buf;
	r->counted = r->buf;
	r->end = r->buf + have;
	n = fread(r->end, 1, HW_READ_BLOCK - have, r->fp);
	r->end += n;
	if (n < HW_READ_BLOCK - have) {
		r->at_end = 1;
		if (ferror(r->fp))
			r->failed = errno != 0 ? errno : EIO;
	}
	return n > 0;
}

// Passes over the rest of a long line, up to and including its line feed;
// returns 0 when the file ends first.
static int skip_tail(PHWCONFREADER r)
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
// first HW_LINE_SIZE - 1 characters at most, without the line feed. The rest
// of a longer line is never a line of its own. A last line without a line
// feed counts whole, unless a read error cut it. Returns 0 when no line is
// left. *text stays valid until the next call.
static int next_line(PHWCONFREADER r, const char **text, size_t *len)
{
	const char *lf;
	size_t have;

	if (r->in_tail && !skip_tail(r))
		return 0;
	if (r->end - r->pos < HW_LINE_SIZE)
		refill(r);
	have = (size_t)(r->end - r->pos);
	if (have > HW_LINE_SIZE)
		have = HW_LINE_SIZE;
	*text = r->pos;
	lf = (const char *)memchr(r->pos, '\n', have);
	if (lf != NULL) {
		*len = (size_t)(lf - r->pos);
		if (*len > HW_LINE_SIZE - 1)
			*len = HW_LINE_SIZE - 1;
		r->pos = (char *)lf + 1;
		return 1;
	}
	if (have == HW_LINE_SIZE) {
		*len = HW_LINE_SIZE - 1;
		r->pos += HW_LINE_SIZE;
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
		return n >= KEY_LEN(KEY0) &&
		       memcmp(s, KEY0, KEY_LEN(KEY0)) == 0;
	case 1:
		return n >= KEY_LEN(KEY1) &&
		       memcmp(s, KEY1, KEY_LEN(KEY1)) == 0;
	case 2:
		return n >= KEY_LEN(KEY2) &&
		       memcmp(s, KEY2, KEY_LEN(KEY2)) == 0;
	default:
		return n >= KEY_LEN(KEY3) &&
		       memcmp(s, KEY3, KEY_LEN(KEY3)) == 0;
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
// start of that line, or of the last line of the file.
static void skip_to_vendor(PHWCONFREADER r)
{
	const char *lf, *v, *b, *p;

	for (;;) {
		if (r->in_tail && !skip_tail(r))
			return;
		for (p = r->pos; p + KEY_LEN(KEY0) <= r->end; p = v + 1) {
			v = (const char *)memchr(p, KEY0[0],
						 (size_t)(r->end - p) -
							 (KEY_LEN(KEY0) - 1));
			if (v == NULL)
				break;
			for (b = v; b > r->pos && b[-1] == ' '; b--)
				;
			if ((b == r->pos || b[-1] == '\n') &&
			    v - b <= HW_LINE_SIZE - 1 -
					     (ptrdiff_t)KEY_LEN(KEY0) &&
			    memcmp(v, KEY0, KEY_LEN(KEY0)) == 0) {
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
		if (r->end - r->pos >= HW_LINE_SIZE) {
			// A long line, its judged part looked through.
			r->pos += HW_LINE_SIZE;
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
// returns 0, and next_line and key_value judge the line. Always inlined,
// so that a caller that knows the key compares that key alone.
static inline __attribute__((always_inline)) int
quick_key_value(PHWCONFREADER r, int key, int *value)
{
	const char *p = r->pos;
	// The furthest a line feed may lie for the line to be judged whole.
	const char *lim = r->pos + HW_LINE_SIZE - 1;
	const char *stop;
	uint32_t digits = 0;
	unsigned d;

	if (r->in_tail || r->end - r->pos < HW_LINE_SIZE)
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

static void store_id(PHWCONFGROUP entry, int key, int value)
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

// A group begins at its vendorId line; what it has not read is 0.
static void begin_group(PHWCONFGROUP g, int32_t line, int vendor)
{
	g->vendor = vendor;
	g->device = 0;
	g->subvendor = 0;
	g->subdevice = 0;
	g->line = line;
}

void start_hw_conf(PHWCONFREADER r, FILE *fp, int count_lines)
{
	r->fp = fp;
	r->pos = r->buf;
	r->end = r->buf;
	r->counted = r->buf;
	r->count_lines = count_lines != 0;
	r->line = 1;
	r->in_tail = 0;
	r->at_end = 0;
	r->failed = 0;
	memset(&r->group, 0, sizeof(r->group));
}

// Fast path: a group of four usual key lines (quick_key_value), the most
// usual group by far, each line read where its key is known, so that only
// that key is compared, and the group taken whole in one call. Returns the
// number of key lines taken into r->group, 4 when it is whole; the lines
// after them are judged one by one.
static inline int quick_group(PHWCONFREADER r)
{
	PHWCONFGROUP g = &r->group;
	int value;

	if (__builtin_expect(!quick_key_value(r, 0, &value), 0))
		return 0;
	begin_group(g, r->count_lines ? taken_line(r) : 0, value);
	if (__builtin_expect(!quick_key_value(r, 1, &g->device), 0))
		return 1;
	if (__builtin_expect(!quick_key_value(r, 2, &g->subvendor), 0))
		return 2;
	if (__builtin_expect(!quick_key_value(r, 3, &g->subdevice), 0))
		return 3;
	return 4;
}

// Groups of the four key lines, one after the other; a line that breaks a
// group may start the next.
int next_hw_conf_group(PHWCONFREADER r, PHWCONFGROUP group)
{
	const char *lineinfo;
	size_t linelen;
	int32_t line = 0;
	int key = r->group.keys;
	int value;

	for (;;) {
		if (key == 0) {
			skip_to_vendor(r);
			key = quick_group(r);
			if (key == HW_KEY_NUM)
				break;
			if (key > 0)
				continue;
		}
		if (!quick_key_value(r, key, &value)) {
			if (!next_line(r, &lineinfo, &linelen))
				break;
			if (!key_value(lineinfo, linelen, key, &value)) {
				if (key == 0)
					continue;
				if (r->count_lines)
					line = taken_line(r);
				*group = r->group;
				group->keys = key;
				group->broken_at = line;
				r->group.keys = 0;
				if (key_value(lineinfo, linelen, 0, &value)) {
					begin_group(&r->group, line, value);
					r->group.keys = 1;
				}
				return 1;
			}
		}
		if (key == 0)
			begin_group(&r->group,
				    r->count_lines ? taken_line(r) : 0, value);
		else
			store_id(&r->group, key, value);
		if (++key == HW_KEY_NUM)
			break;
	}
	// A whole group, or the end of the file with a group still open, which
	// is dropped.
	if (key == 0)
		return 0;
	r->group.keys = key;
	r->group.broken_at = 0;
	*group = r->group;
	r->group.keys = 0;
	return 1;
}

int parse_hw_conf(const char *filename)
{
	int filesize;
	FILE *fp;
	int ret;

	if (filename == NULL)
		return -1;
	filesize = get_file_size(filename);
	if (filesize <= 0)
		return -1;
	fp = fopen(filename, "r");
	if (fp == NULL)
		return -1;
	ret = read_hw_conf(fp, filesize);
	fclose(fp);
	return ret;
}

int read_hw_conf(FILE *fp, int filesize)
{
	static HWCONFREADER reader;
	HWCONFGROUP group;
	PHWCONFINFO tmp_info;
	size_t room;

	if (fp == NULL || filesize <= 0)
		return -1;
	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;

	room = ((size_t)filesize + HW_ENTRY_MIN_BYTES - 1) / HW_ENTRY_MIN_BYTES;
	if (room <= SIZE_MAX / sizeof(HWCONFINFO))
		g_hw_info = (PHWCONFINFO)malloc(room * sizeof(HWCONFINFO));
	if (g_hw_info == NULL) {
		tv_report(TV_HW_NO_MEMORY, 0, ENOMEM, NULL);
		return -1;
	}
	advise_huge(g_hw_info, room * sizeof(HWCONFINFO));

	tmp_info = g_hw_info;
	tv_report(TV_HW_SIZE, filesize, 0, NULL);
	start_hw_conf(&reader, fp, g_report.count_lines);
	while (next_hw_conf_group(&reader, &group) > 0) {
		if (group.keys < HW_KEY_NUM) {
			tv_report(TV_HW_DROPPED, g_hw_info_num, 0, &group);
			continue;
		}
		// Only a file that grew after its size was taken can get here.
		if ((size_t)g_hw_info_num >= room)
			break;
		tmp_info->vendor = group.vendor;
		tmp_info->device = group.device;
		tmp_info->subvendor = group.subvendor;
		tmp_info->subdevice = group.subdevice;
		tmp_info++;
		g_hw_info_num++;
		tv_report(TV_HW_ENTRY, g_hw_info_num, 0, &group);
	}
	tv_report(TV_HW_READ, g_hw_info_num, reader.failed, NULL);
	return 1;
}
