// Compiles tvdetect's main module once more, entry point renamed, so that
// other programs run exactly the reader and matcher that tvdetect runs
// instead of a copy of them.
#include "detect_module.h"

#include <cstdlib>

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
#define main tvdetect_main
// NOLINTNEXTLINE(bugprone-suspicious-include): the point is the same code
#include "main.cpp"
#undef main

void release_lists(void)
{
	free(g_hw_info);
	g_hw_info = NULL;
	g_hw_info_num = 0;
	release_card_list();
}

int read_card_table(const char *filename)
{
	return parse_set_file(filename);
}
