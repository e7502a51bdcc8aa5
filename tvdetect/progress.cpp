// SPDX-License-Identifier: GPL-2.0-or-later
#include "progress.h"

#include <cstdio>
#include <cstring>

// Fast path: the "g_hw_info_num=%d\n" lines are gathered in out[] and
// handed to standard error a few hundred at a time, their digits written by
// hand; nothing else is written to standard error while the list is read,
// so the bytes and their order are those of one fprintf per line, which
// on the unbuffered stream costs far more (doc/performance.md).
struct count_lines {
	size_t used;
	char out[8192];
};

static struct count_lines progress_counts;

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

static void print_progress(void *data, const TVEVENT *ev)
{
	(void)data;
	switch (ev->kind) {
	case TV_HW_SIZE:
		progress_counts.used = 0;
		fprintf(stderr, "filesize num= %d\n", (int)ev->value);
		break;
	case TV_HW_NO_MEMORY:
		fprintf(stderr, "Malloc error!\n");
		break;
	case TV_HW_ENTRY:
		print_count(&progress_counts, (int)ev->value);
		break;
	case TV_HW_READ:
		count_flush(&progress_counts);
		break;
	case TV_TABLE_READ:
		printf("all ok\n");
		printf("rev=%d\n", (int)ev->value);
		break;
	default:
		break;
	}
}

const TVREPORT tvdetect_progress = { print_progress, NULL, 0 };
