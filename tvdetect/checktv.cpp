// Hardware list reader: turns the system's hardware configuration file into
// the list of installed PCI devices and their four identifiers.
#include "checktv.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

PHWCONFINFO g_hw_info = NULL;
int g_hw_info_num = 0;

// A counted entry takes at least its four keys' 38 bytes of the file, so one
// entry per 38 bytes is room for every device the file can hold.
#define HW_ENTRY_MIN_BYTES 38

#define LINE_SIZE 256

static const char *const hw_keys[4] = { "vendorId", "deviceId", "subVendorId",
					"subDeviceId" };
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

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

int strhextoint(const char *str)
{
	char buf[12];
	size_t len;
	double value;
	int64_t digits = 0;
	const char *p;
	int d;

	if (str == NULL)
		return -1;
	len = strnlen(str, 10);
	if (len >= 10)
		return -1;

	// Plain digits, the usual case, need no float parsing: nine hex digits
	// are exact in a double, so the result is the one strtod gives.
	for (p = str; (d = hex_digit(*p)) >= 0; p++)
		digits = digits * 16 + d;
	if (*p != '.' && *p != 'p' && *p != 'P')
		return digits > INT_MAX ? INT_MIN : (int)digits;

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

// Reads one line into lineinfo and returns its length up to the first zero
// byte, with a trailing line feed removed; -1 when nothing could be read.
// A line longer than the buffer is judged by the part that fits and the rest
// of it is skipped, so it never shows up as a line of its own.
static int read_line(FILE *fp, char *lineinfo)
{
	size_t linelen;
	int c;

	// fgets writes the last byte only when it filled the buffer.
	lineinfo[LINE_SIZE - 1] = 1;
	if (fgets(lineinfo, LINE_SIZE, fp) == NULL)
		return -1;
	if (lineinfo[LINE_SIZE - 1] == '\0' &&
	    lineinfo[LINE_SIZE - 2] != '\n') {
		do
			c = getc(fp);
		while (c != EOF && c != '\n');
	}

	linelen = strlen(lineinfo);
	if (linelen > 0 && lineinfo[linelen - 1] == '\n')
		lineinfo[--linelen] = '\0';
	return (int)linelen;
}

// Returns the value text when the line carries the given key, else NULL.
static const char *key_value(const char *lineinfo, int key)
{
	const char *tmp1 = lineinfo;

	while (*tmp1 == ' ')
		tmp1++;
	if (strncmp(tmp1, hw_keys[key], hw_key_len[key]) != 0)
		return NULL;
	tmp1 = strchr(tmp1, ':');
	if (tmp1 == NULL)
		return "";
	tmp1++;
	while (*tmp1 == ' ')
		tmp1++;
	return tmp1;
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

int parse_hw_conf(const char *filename)
{
	static char errbuf[BUFSIZ];
	char lineinfo[LINE_SIZE];
	PHWCONFINFO tmp_info;
	const char *value;
	size_t room;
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

	// One write per device on an unbuffered stream is most of the cost of
	// a large file; collect the lines and flush them before returning.
	setvbuf(stderr, errbuf, _IOFBF, sizeof(errbuf));

	tmp_info = g_hw_info;
	fprintf(stderr, "filesize num= %d\n", filesize);
	while (read_line(fp, lineinfo) >= 0) {
		value = key_value(lineinfo, key);
		if (value == NULL && key != 0) {
			// The group is broken; the line may still start the
			// next.
			key = 0;
			value = key_value(lineinfo, key);
		}
		if (value == NULL)
			continue;
		// Only a file that grew after its size was taken can get here.
		if (key == 0 && (size_t)g_hw_info_num >= room)
			break;
		store_id(tmp_info, key, strhextoint(value));
		if (++key < 4)
			continue;
		key = 0;
		tmp_info++;
		g_hw_info_num++;
		fprintf(stderr, "g_hw_info_num=%d\n", g_hw_info_num);
	}

	fflush(stderr);
	setvbuf(stderr, NULL, _IONBF, 0);
	fclose(fp);
	return 1;
}
