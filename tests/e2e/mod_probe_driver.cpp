// SPDX-License-Identifier: GPL-2.0-or-later
// mod_probe_driver INDEX: calls mod_probe with any index and prints what it
// returned, for the cases the detection run never reaches. The detection
// module that other programs link leaves the start script writer out, so
// this driver compiles the program's main module itself, entry point
// renamed.
#include <cstdio>
#include <cstdlib>

#define main tvdetect_main
// NOLINTNEXTLINE(bugprone-suspicious-include): the program's own writer
#include "main.cpp"
#undef main

int main(int argc, char *argv[])
{
	if (argc != 2) {
		fprintf(stderr, "usage: mod_probe_driver INDEX\n");
		return 2;
	}
	printf("ret=%d\n", mod_probe((int)strtol(argv[1], nullptr, 10)));
	return 0;
}
