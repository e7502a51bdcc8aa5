// SPDX-License-Identifier: GPL-2.0-or-later
// Detection run: matches the installed devices against the card table of
// each TV card family and writes the start script for the first that
// matches.
#include "checktv.h"
#include "families.h"
#include "progress.h"
#include "report.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
	int i;

	(void)argc;
	(void)argv;
	g_report = tvdetect_progress;
	if (parse_hw_conf(HWCONF_FILE) <= 0) {
		printf("can't parse hw_conf_file ,please check!");
		return 0;
	}
	printf("INFILE_NUM=%d\n", INFILE_NUM);
	// The hardware list stays as it is from here on: one index of it
	// serves every family.
	keep_hw_index(1);
	for (i = 0; i < INFILE_NUM; i++) {
		parse_set_file(infile[i]);
		if (match() > 0) {
			printf("success i=%d\n", i);
			mod_probe(i);
			break;
		}
	}

	keep_hw_index(0);
	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;
	release_card_list();
	return 1;
}
