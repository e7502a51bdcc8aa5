// Detection run: matches the installed devices against the card table of
// each TV card family and writes the start script for the first that
// matches.
#include "checktv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

TVSETFILEHEAD g_file_head;
PTVSETFILEINFO g_file_info = NULL;
int g_file_info_num = 0;

const char *infile[INFILE_NUM] = {
	"/etc/recovery/bttdata",
	"/etc/recovery/cx88data",
	"/etc/recovery/saa7134data",
};

static void release_card_list(void)
{
	free(g_file_info);
	g_file_info = NULL;
	g_file_info_num = 0;
}

// Reads a card table into the card list. The list holds only records that
// came from the file: the header's count is trusted no further than the
// file's size allows, and a table without a complete record is refused.
static int parse_set_file(const char *filename)
{
	struct stat st;
	long room;
	size_t rev;
	FILE *fpp;
	int ret = -1;

	release_card_list();
	if (filename == NULL)
		return -1;
	fpp = fopen(filename, "r");
	if (fpp == NULL)
		return -1;

	if (fread(&g_file_head, sizeof(g_file_head), 1, fpp) != 1)
		goto out;
	if (g_file_head.infonum <= 0 || fstat(fileno(fpp), &st) != 0)
		goto out;
	room = (long)((st.st_size - (off_t)sizeof(TVSETFILEHEAD)) /
		      (off_t)sizeof(TVSETFILEINFO));
	if (room > g_file_head.infonum)
		room = g_file_head.infonum;
	if (room <= 0)
		goto out;

	g_file_info =
		(PTVSETFILEINFO)malloc((size_t)room * sizeof(TVSETFILEINFO));
	if (g_file_info == NULL)
		goto out;
	rev = fread(g_file_info, sizeof(TVSETFILEINFO), (size_t)room, fpp);
	if (rev == 0) {
		release_card_list();
		goto out;
	}
	g_file_info_num = (int)rev;
	printf("all ok\n");
	printf("rev=%d\n", (int)rev);
	ret = 1;
out:
	fclose(fpp);
	return ret;
}

int match(void)
{
	PTVSETFILEINFO set_info_curr = g_file_info;
	int set_num = g_file_info_num;
	PHWCONFINFO hw_info_curr = g_hw_info;
	int hw_num = g_hw_info_num;
	PTVSETFILEINFO set;
	PHWCONFINFO hw;
	int s, h;

	for (s = 0; s < set_num; s++) {
		if (set_info_curr == NULL)
			return -1;
		set = &set_info_curr[s];
		if (set->vendor == 0 || set->device == 0)
			continue;
		if (hw_num > 0 && hw_info_curr == NULL)
			return -1;
		for (h = 0; h < hw_num; h++) {
			hw = &hw_info_curr[h];
			// The record's vendor and device are not 0, so an entry
			// equal to them is usable too: the one test skips the
			// entries that are not.
			if (hw->vendor != set->vendor ||
			    hw->device != set->device)
				continue;
			// Sub-identifiers decide only when both sides give
			// both.
			if (hw->subvendor != 0 && set->subvendor != 0 &&
			    hw->subdevice != 0 && set->subdevice != 0 &&
			    (hw->subvendor != set->subvendor ||
			     hw->subdevice != set->subdevice))
				continue;
			free(g_file_info);
			g_file_info = NULL;
			return 1;
		}
	}
	release_card_list();
	return -1;
}

int mod_probe(int i)
{
	const char *command;
	char buf[64];
	size_t len;
	FILE *fp;
	int failed;

	// Refuse before opening, so that a bad index never cuts the script.
	if (i == 0)
		command = "modprobe bttv";
	else if (i == 1)
		command = "modprobe cx8800";
	else if (i == 2)
		command = "modprobe saa7134";
	else
		return -1;

	fp = fopen("/etc/rc.d/tv.sh", "w");
	if (fp == NULL) {
		printf("cann't create tv.sh file\n");
		return -1;
	}
	snprintf(buf, sizeof(buf), "\n%s\n", command);
	len = strlen(buf);
	failed = fwrite(buf, 1, len, fp) != len || fflush(fp) != 0;
	if (fclose(fp) != 0)
		failed = 1;
	if (failed) {
		printf("cann't create tv.sh file\n");
		return -1;
	}
	printf("buf=%s\n", buf);
	return 1;
}

int main(int argc, char *argv[])
{
	int i;

	(void)argc;
	(void)argv;
	if (parse_hw_conf("/etc/sysconfig/hwconf") <= 0) {
		printf("can't parse hw_conf_file ,please check!");
		return 0;
	}
	printf("INFILE_NUM=%d\n", INFILE_NUM);
	for (i = 0; i < INFILE_NUM; i++) {
		parse_set_file(infile[i]);
		if (match() > 0) {
			printf("success i=%d\n", i);
			mod_probe(i);
			break;
		}
	}

	free(g_hw_info);
	g_hw_info = NULL;
	free(g_file_info);
	g_file_info = NULL;
	return 1;
}
