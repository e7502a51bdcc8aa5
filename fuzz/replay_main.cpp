// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a fuzz target over files instead of generated inputs: each argument
// is a file, or a directory whose files are all run. Builds without
// libFuzzer, so that the corpora and every crash the fuzzer ever found run
// as regression cases with any compiler.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Optional, as libFuzzer has it: a target that needs no setup has none.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc,
							  char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static bool read_whole(const std::string &path, std::vector<uint8_t> *bytes)
{
	FILE *fp = fopen(path.c_str(), "rb");
	uint8_t buf[4096];
	size_t n;

	if (fp == NULL)
		return false;
	bytes->clear();
	while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
		bytes->insert(bytes->end(), buf, buf + n);
	fclose(fp);
	return true;
}

static void collect(const std::string &path, std::vector<std::string> *files)
{
	struct stat st;
	struct dirent **names;
	int n, i;

	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
		files->push_back(path);
		return;
	}
	// Sorted, so that a failure names the same case on every run.
	n = scandir(path.c_str(), &names, NULL, alphasort);
	for (i = 0; i < n; i++) {
		if (names[i]->d_name[0] != '.')
			collect(path + "/" + names[i]->d_name, files);
		free(names[i]);
	}
	if (n >= 0)
		free(names);
}

int main(int argc, char **argv)
{
	std::vector<std::string> files;
	std::vector<uint8_t> bytes;
	int i;

	if (argc < 2) {
		fprintf(stderr, "usage: %s FILE|DIR...\n", argv[0]);
		return 2;
	}
	for (i = 1; i < argc; i++)
		collect(argv[i], &files);
	if (LLVMFuzzerInitialize != nullptr)
		LLVMFuzzerInitialize(&argc, &argv);
	for (const std::string &f : files) {
		if (!read_whole(f, &bytes)) {
			dprintf(2, "cannot read %s\n", f.c_str());
			return 1;
		}
		// Named before running it, so that a crash tells which.
		dprintf(2, "%s\n", f.c_str());
		LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
	}
	dprintf(2, "%zu inputs passed\n", files.size());
	return 0;
}
