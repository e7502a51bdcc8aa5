// SPDX-License-Identifier: GPL-2.0-or-later
// Only in the tests' build of the detection module: an allocator for
// match's index that they can make fail, so that they reach the walk it
// falls back to; the build that programs link has none of it.
#include "detect_module.h"

#include <cstdlib>

static int index_alloc_fail;
static int index_allocs;

void *index_malloc(size_t size)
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
