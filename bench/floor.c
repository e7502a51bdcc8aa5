// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The floor tvdetect is measured against: a process that does the least any
 * detection run must, namely open and read the hardware list and the three
 * card tables and write the start script, with the same stdio calls and
 * nothing else.
 */
#include <stdio.h>

#include "families.h"

static const char *const inputs[] = {
	"/etc/sysconfig/hwconf",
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
	fp = fopen(START_SCRIPT, "w");
	if (fp == NULL)
		return 1;
	fwrite(script, 1, (size_t)len, fp);
	fclose(fp);
	return total > 0 ? 0 : 1;
}
