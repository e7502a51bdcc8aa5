// SPDX-License-Identifier: GPL-2.0-or-later
// What other programs need of the detection module beside its readers and
// matcher, which they link as tvdetect does: the families as values, the
// start script's text, and the readers on a file they have opened.
#include "detect_module.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "families.h"

void release_lists(void)
{
	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;
	release_card_list();
}

namespace
{

// FD as a stream, when it is a regular file or a directory (which the
// readers meet as tvdetect does: it opens, and reading it fails): a FIFO
// or a device would block them or act. NULL else, with FD closed.
FILE *detect_stream(int fd, struct stat &st)
{
	FILE *fp;

	if (fstat(fd, &st) != 0 ||
	    (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
		close(fd);
		return NULL;
	}
	fp = fdopen(fd, "r");
	if (fp == NULL)
		close(fd);
	return fp;
}

} // namespace

int read_card_table_fd(int fd)
{
	struct stat st;
	FILE *fp = detect_stream(fd, st);
	int ret;

	if (fp == NULL) {
		release_card_list();
		return -1;
	}
	ret = read_set_file(fp, (int64_t)st.st_size);
	fclose(fp);
	return ret;
}

int read_hw_list_fd(int fd)
{
	struct stat st;
	FILE *fp = detect_stream(fd, st);
	int ret;

	if (fp == NULL)
		return -1;
	// The size as get_file_size gives it to parse_hw_conf.
	ret = read_hw_conf(fp,
			   st.st_size > INT_MAX ? INT_MAX : (int)st.st_size);
	fclose(fp);
	return ret;
}

int read_card_table(const char *filename)
{
	return parse_set_file(filename);
}

// The name and the module as facts.list gives them, which the table and the
// command are made of.
const struct tv_family tv_families[INFILE_NUM] = {
	{ FAMILY0_TABLE, TVDETECT_FAMILY0_TABLE, FAMILY0_COMMAND,
	  TVDETECT_FAMILY0_MODULE },
	{ FAMILY1_TABLE, TVDETECT_FAMILY1_TABLE, FAMILY1_COMMAND,
	  TVDETECT_FAMILY1_MODULE },
	{ FAMILY2_TABLE, TVDETECT_FAMILY2_TABLE, FAMILY2_COMMAND,
	  TVDETECT_FAMILY2_MODULE },
};

const char *const start_script = START_SCRIPT;

std::string start_script_text(int i)
{
	char buf[64];

	if (i < 0 || i >= INFILE_NUM)
		return "";
	snprintf(buf, sizeof(buf), START_SCRIPT_FORMAT, tv_families[i].command);
	return buf;
}
