// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The floor tvdetect is measured against: a process that does the least any
 * detection run must, namely open and read the hardware list and the three
 * card tables and replace the start script, with the same stdio calls and
 * nothing else. The script is replaced as any sound writer of a file the
 * system runs at boot must: a synced temporary file renamed over it, then the
 * directory synced; a plain fopen("w") would leave a cut script after a crash.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "families.h"

static const char *const inputs[] = {
	HWCONF_FILE,
	FAMILY0_TABLE,
	FAMILY1_TABLE,
	FAMILY2_TABLE,
};

int main(void)
{
	static char buf[65536];
	// The script of the family the measured systems match.
	char script[64];
	int len = snprintf(script, sizeof(script), START_SCRIPT_FORMAT,
			   FAMILY2_COMMAND);
	unsigned long total = 0;
	size_t i, n;
	FILE *fp;

	for (i = 0; i < sizeof(inputs) / sizeof(inputs[0]); i++) {
		fp = fopen(inputs[i], "r");
		if (fp == NULL)
			return 1;
		while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
			total += n;
		fclose(fp);
	}
	char tmp[] = START_SCRIPT_TEMP;
	int fd = mkstemp(tmp);
	if (fd < 0 || fchmod(fd, 0644) != 0)
		return 1;
	fp = fdopen(fd, "w");
	if (fp == NULL)
		return 1;
	if (fwrite(script, 1, (size_t)len, fp) != (size_t)len ||
	    fflush(fp) != 0 || fsync(fd) != 0 || fclose(fp) != 0 ||
	    rename(tmp, START_SCRIPT) != 0)
		return 1;
	fd = open(START_SCRIPT_DIR, O_RDONLY | O_DIRECTORY);
	if (fd >= 0) {
		fsync(fd);
		close(fd);
	}
	return total > 0 ? 0 : 1;
}
