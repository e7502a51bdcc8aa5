// Compiles tvdetect's main module once more, entry point renamed, so that
// other programs run exactly the reader and matcher that tvdetect runs
// instead of a copy of them.
#include "detect_module.h"

#define main tvdetect_main
// NOLINTNEXTLINE(bugprone-suspicious-include): the point is the same code
#include "main.cpp"
#undef main

int read_card_table(const char *filename)
{
	return parse_set_file(filename);
}
