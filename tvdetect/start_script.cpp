// SPDX-License-Identifier: GPL-2.0-or-later
// The start script writer: the family's command into the start script.
#include "checktv.h"
#include "families.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes the start script beside tv.sh and renames it over tv.sh, so that
// a write that fails part way (a full disk, an I/O error, a file size
// limit) leaves the earlier script as it was instead of a cut one that the
// system would run, and a symbolic link at tv.sh is replaced, never written
// through. The new file gets the mode fopen would have given it.
static int write_script(const char *text)
{
	char tmp[] = START_SCRIPT_TEMP;
	size_t len = strlen(text);
	FILE *fp = NULL;
	mode_t mask;
	int fd, dir;
	int ret = -1;

	fd = mkstemp(tmp);
	if (fd < 0)
		return -1;
	mask = umask(0);
	umask(mask);
	if (fchmod(fd, 0666 & ~mask) != 0)
		goto fail;
	fp = fdopen(fd, "w");
	if (fp == NULL)
		goto fail;
	// Synced before the rename, so that a crash leaves the earlier script
	// or the whole new one, never an empty one under its name.
	if (fwrite(text, 1, len, fp) != len || fflush(fp) != 0 ||
	    fsync(fd) != 0)
		goto fail;
	fd = -1;
	if (fclose(fp) != 0) {
		fp = NULL;
		goto fail;
	}
	fp = NULL;
	if (rename(tmp, START_SCRIPT) != 0)
		goto fail;
	ret = 1;
	// The script is whole under its name by now: a directory that cannot
	// be synced only leaves the rename to the next writeback, and is not
	// reported as a script that was not written.
	dir = open(START_SCRIPT_DIR, O_RDONLY | O_DIRECTORY);
	if (dir >= 0) {
		fsync(dir);
		close(dir);
	}
	return ret;
fail:
	if (fp != NULL)
		fclose(fp);
	else if (fd >= 0)
		close(fd);
	unlink(tmp);
	return ret;
}

int mod_probe(int i)
{
	const char *command;
	char buf[64];

	// Refuse before writing, so that a bad index never touches the script.
	if (i == 0)
		command = FAMILY0_COMMAND;
	else if (i == 1)
		command = FAMILY1_COMMAND;
	else if (i == 2)
		command = FAMILY2_COMMAND;
	else
		return -1;

	snprintf(buf, sizeof(buf), START_SCRIPT_FORMAT, command);
	if (write_script(buf) < 0) {
		printf("cann't create " TVDETECT_START_SCRIPT_NAME " file\n");
		return -1;
	}
	printf("buf=%s\n", buf);
	return 1;
}
