// SPDX-License-Identifier: GPL-2.0-or-later
// mod_probe_driver INDEX: calls mod_probe with any index and prints what it
// returned, for the cases the detection run never reaches. It links the
// program's own start script writer, which the detection module that other
// programs link leaves out.
#include <cstdio>
#include <cstdlib>

#include "checktv.h"

int main(int argc, char *argv[])
{
	if (argc != 2) {
		fprintf(stderr, "usage: mod_probe_driver INDEX\n");
		return 2;
	}
	printf("ret=%d\n", mod_probe((int)strtol(argv[1], nullptr, 10)));
	return 0;
}
