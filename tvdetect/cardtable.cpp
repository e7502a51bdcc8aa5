// SPDX-License-Identifier: GPL-2.0-or-later
// The table reader: a family's card table into the card list, which match
// compares with the hardware list.
#include "checktv.h"
#include "families.h"
#include "report.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

TVSETFILEHEAD g_file_head;
PTVSETFILEINFO g_file_info = NULL;
int g_file_info_num = 0;

const char *infile[INFILE_NUM] = {
	FAMILY0_TABLE,
	FAMILY1_TABLE,
	FAMILY2_TABLE,
};

void release_card_list(void)
{
	free(g_file_info);
	g_file_info = NULL;
	g_file_info_num = 0;
}

// errno as a read error left it.
static int table_read_error(void)
{
	return errno != 0 ? errno : EIO;
}

static int table_refused(int reason, int error)
{
	tv_report(TV_TABLE_REFUSED, reason, error, NULL);
	return -1;
}

int parse_set_file(const char *filename)
{
	struct stat st;
	FILE *fpp;
	int ret;

	release_card_list();
	if (filename == NULL)
		return -1;
	fpp = fopen(filename, "r");
	if (fpp == NULL)
		return table_refused(TV_TABLE_CANNOT_OPEN, errno);
	if (fstat(fileno(fpp), &st) != 0)
		ret = table_refused(TV_TABLE_READ_FAILED, errno);
	else
		ret = read_set_file(fpp, (int64_t)st.st_size);
	fclose(fpp);
	return ret;
}

// Reads a card table into the card list. The list holds only records that
// came from the file: the header's count is trusted no further than the
// file's size allows, and a table without a complete record is refused.
// The size is taken in off_t: on i386 a count that a sparse file reaches may
// still need more bytes than a size_t holds, and such a table is refused.
int read_set_file(FILE *fpp, int64_t size)
{
	off_t room;
	size_t rev;

	release_card_list();
	if (fpp == NULL)
		return -1;
	if (fread(&g_file_head, sizeof(g_file_head), 1, fpp) != 1)
		return ferror(fpp) ? table_refused(TV_TABLE_READ_FAILED,
						   table_read_error())
				   : table_refused(TV_TABLE_SHORT_HEADER, 0);
	if (g_file_head.infonum <= 0)
		return table_refused(TV_TABLE_NO_COUNT, 0);
	room = ((off_t)size - (off_t)sizeof(TVSETFILEHEAD)) /
	       (off_t)sizeof(TVSETFILEINFO);
	if (room > g_file_head.infonum)
		room = g_file_head.infonum;
	if (room <= 0)
		return table_refused(TV_TABLE_NO_RECORD, 0);
	if ((uintmax_t)room > SIZE_MAX / sizeof(TVSETFILEINFO))
		return table_refused(TV_TABLE_NO_MEMORY, ENOMEM);

	g_file_info =
		(PTVSETFILEINFO)malloc((size_t)room * sizeof(TVSETFILEINFO));
	if (g_file_info == NULL)
		return table_refused(TV_TABLE_NO_MEMORY, ENOMEM);
	rev = fread(g_file_info, sizeof(TVSETFILEINFO), (size_t)room, fpp);
	if (rev == 0) {
		release_card_list();
		return ferror(fpp) ? table_refused(TV_TABLE_READ_FAILED,
						   table_read_error())
				   : table_refused(TV_TABLE_NO_RECORD, 0);
	}
	g_file_info_num = (int)rev;
	tv_report(TV_TABLE_READ, (int32_t)rev, 0, NULL);
	return 1;
}
