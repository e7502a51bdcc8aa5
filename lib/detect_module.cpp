// SPDX-License-Identifier: GPL-2.0-or-later
// Compiles tvdetect's main module once more, without the detection run and
// the start script writer, so that other programs run exactly the table
// reader and matcher that tvdetect runs instead of a copy of them.
#include "detect_module.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

// The tests' build (TVDETECT_INDEX_ALLOC_HOOK) gives the index an allocator
// that they can make fail, so that they reach the walk it falls back to;
// the build that programs link has none of it.
#ifdef TVDETECT_INDEX_ALLOC_HOOK
static int index_alloc_fail;
static int index_allocs;

static void *index_malloc(size_t size)
{
	index_allocs++;
	if (index_alloc_fail > 0 && --index_alloc_fail == 0)
		return NULL;
	return malloc(size);
}

void fail_index_alloc(int n)
{
	index_alloc_fail = n;
}

int index_alloc_count(void)
{
	return index_allocs;
}

#define TVDETECT_INDEX_MALLOC index_malloc
#endif
#define TVDETECT_NO_RUN
// NOLINTNEXTLINE(bugprone-suspicious-include): the point is the same code
#include "main.cpp"

void release_lists(void)
{
	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;
	release_card_list();
}

namespace
{

// The name by which the readers, which open files by name, open FD's file
// anew; "" when FD is no regular file. A FIFO or a device never gets to
// them: opened by name, it would block or act. A directory, which can do
// neither, does, so that they meet it as tvdetect does.
std::string regular_name(int fd, const char *name)
{
	struct stat held, named;
	std::string self = "/proc/self/fd/" + std::to_string(fd);

	if (fstat(fd, &held) != 0 ||
	    (!S_ISREG(held.st_mode) && !S_ISDIR(held.st_mode)))
		return "";
	if (stat(self.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
	    named.st_ino == held.st_ino)
		return self;
	// No /proc: the name, while it still names that file.
	if (name != NULL && stat(name, &named) == 0 &&
	    named.st_dev == held.st_dev && named.st_ino == held.st_ino)
		return name;
	return "";
}

} // namespace

int read_card_table_fd(int fd, const char *name)
{
	const std::string path = regular_name(fd, name);

	if (path.empty()) {
		release_card_list();
		return -1;
	}
	return parse_set_file(path.c_str());
}

int read_hw_list_fd(int fd, const char *name)
{
	const std::string path = regular_name(fd, name);

	return path.empty() ? -1 : parse_hw_conf(path.c_str());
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
