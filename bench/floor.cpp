// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The floor tvdetect is measured against: a process that does only what
 * every detection run must, whatever its reader and matcher, and nothing
 * else:
 *  - take the hardware list's size, read the list and say its size;
 *  - read each card table as its format asks, the header and then the
 *    header's count of records into one block with one call, and say so
 *    with the lines the run prints for a table;
 *  - replace the start script as any sound writer of a file the system runs
 *    at boot must: a synced temporary file renamed over it, then the
 *    directory synced (a plain fopen("w") would leave a cut script after a
 *    crash), and say what it wrote.
 * It reads nothing of the list, so neither the reader's count lines nor any
 * matching is in it. With --reads it only reads the four files, 64 KiB at a
 * time, and replaces the script: the least that any program reading these
 * files can do.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checktv.h"
#include "families.h"

static const char *const tables[] = {
	FAMILY0_TABLE,
	FAMILY1_TABLE,
	FAMILY2_TABLE,
};

static char buf[65536];

// Reads a file 64 KiB at a time; returns the bytes read, 0 when it cannot.
static size_t read_all(const char *name)
{
	size_t total = 0, n;
	FILE *fp = fopen(name, "r");

	if (fp == NULL)
		return 0;
	while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
		total += n;
	fclose(fp);
	return total;
}

// Reads a card table as the run does; returns the records read, 0 when it
// cannot.
static size_t read_table(const char *name)
{
	TVSETFILEHEAD head;
	PTVSETFILEINFO info = NULL;
	size_t n = 0;
	FILE *fp = fopen(name, "r");

	if (fp == NULL)
		return 0;
	if (fread(&head, sizeof(head), 1, fp) == 1 && head.infonum > 0)
		info = (PTVSETFILEINFO)malloc((size_t)head.infonum *
					      sizeof(TVSETFILEINFO));
	if (info != NULL) {
		n = fread(info, sizeof(TVSETFILEINFO), (size_t)head.infonum,
			  fp);
		printf("all ok\n");
		printf("rev=%d\n", (int)n);
	}
	free(info);
	fclose(fp);
	return n;
}

static int replace_script(const char *script, size_t len)
{
	char tmp[] = START_SCRIPT_TEMP;
	int fd = mkstemp(tmp);
	FILE *fp;

	if (fd < 0 || fchmod(fd, 0644) != 0)
		return -1;
	fp = fdopen(fd, "w");
	if (fp == NULL)
		return -1;
	if (fwrite(script, 1, len, fp) != len || fflush(fp) != 0 ||
	    fsync(fd) != 0 || fclose(fp) != 0 || rename(tmp, START_SCRIPT) != 0)
		return -1;
	fd = open(START_SCRIPT_DIR, O_RDONLY | O_DIRECTORY);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
	return 0;
}

int main(int argc, char *argv[])
{
	// The script of the family the measured systems match.
	char script[64];
	int len = snprintf(script, sizeof(script), START_SCRIPT_FORMAT,
			   FAMILY2_COMMAND);
	int reads = argc > 1 && strcmp(argv[1], "--reads") == 0;
	struct stat st;
	size_t i;

	if (reads) {
		if (read_all(HWCONF_FILE) == 0)
			return 1;
		for (i = 0; i < sizeof(tables) / sizeof(tables[0]); i++)
			if (read_all(tables[i]) == 0)
				return 1;
		return replace_script(script, (size_t)len) == 0 ? 0 : 1;
	}
	if (stat(HWCONF_FILE, &st) != 0)
		return 1;
	fprintf(stderr, "filesize num= %d\n", (int)st.st_size);
	if (read_all(HWCONF_FILE) == 0)
		return 1;
	printf("INFILE_NUM=%d\n", INFILE_NUM);
	for (i = 0; i < sizeof(tables) / sizeof(tables[0]); i++)
		if (read_table(tables[i]) == 0)
			return 1;
	printf("success i=%d\n", 2);
	if (replace_script(script, (size_t)len) != 0)
		return 1;
	printf("buf=%s\n", script);
	return 0;
}
