// SPDX-License-Identifier: GPL-2.0-or-later
// Times programs of about a millisecond against each other, taking them in
// turn: each run of one is followed by a run of each other, in an order
// that is reversed every time, so that the machine's load, which drifts
// over a batch of hundreds of runs, falls on all of them alike.
//
//   alternate [-w WARMUP] RUNS PROGRAM[,ARG...] ...
//
// Each program runs with the arguments after its commas, found on PATH,
// standard output and error on /dev/null; WARMUP runs of each (20 unless
// given) come first and are not counted. Prints a line for each program in
// the order given: the median wall time and the mean CPU time (user +
// system) of its runs, in seconds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Program {
	std::vector<std::string> args;
	std::vector<double> wall;
	double cpu = 0;
};

double seconds(const timespec &t)
{
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

double seconds(const timeval &t)
{
	return (double)t.tv_sec + (double)t.tv_usec / 1e6;
}

// Runs the program once; false when it could not be run.
bool run(Program &p, const posix_spawn_file_actions_t &quiet, bool count)
{
	std::vector<char *> argv;
	for (std::string &a : p.args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	timespec start, end;
	rusage usage;
	pid_t pid;
	int status;

	clock_gettime(CLOCK_MONOTONIC, &start);
	int err = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(),
			       environ);
	if (err != 0) {
		fprintf(stderr, "alternate: %s: %s\n", argv[0], strerror(err));
		return false;
	}
	while (wait4(pid, &status, 0, &usage) < 0)
		if (errno != EINTR) {
			perror("alternate: wait4");
			return false;
		}
	clock_gettime(CLOCK_MONOTONIC, &end);
	if (count) {
		p.wall.push_back(seconds(end) - seconds(start));
		p.cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
	}
	return true;
}

} // namespace

int main(int argc, char *argv[])
{
	long warmup = 20, runs = 0;
	int first = 1;
	char *end = nullptr;

	if (argc > 2 && strcmp(argv[1], "-w") == 0) {
		warmup = strtol(argv[2], &end, 10);
		if (*end != '\0' || warmup < 0)
			warmup = -1;
		first = 3;
	}
	if (first < argc)
		runs = strtol(argv[first], &end, 10);
	if (warmup < 0 || argc < first + 2 || *end != '\0' || runs < 1) {
		fprintf(stderr, "usage: alternate [-w WARMUP] RUNS "
				"PROGRAM[,ARG...] ...\n");
		return 2;
	}
	std::vector<Program> programs;
	for (int i = first + 1; i < argc; i++) {
		Program p;
		std::string s = argv[i];
		size_t from = 0, comma;
		while ((comma = s.find(',', from)) != std::string::npos) {
			p.args.push_back(s.substr(from, comma - from));
			from = comma + 1;
		}
		p.args.push_back(s.substr(from));
		programs.push_back(p);
	}
	posix_spawn_file_actions_t quiet;
	posix_spawn_file_actions_init(&quiet);
	posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
	size_t n = programs.size();
	for (long r = 0; r < warmup + runs; r++)
		for (size_t k = 0; k < n; k++) {
			Program &p = programs[r % 2 ? n - 1 - k : k];
			if (!run(p, quiet, r >= warmup))
				return 1;
		}
	for (Program &p : programs) {
		std::sort(p.wall.begin(), p.wall.end());
		printf("%.9f %.9f\n", p.wall[p.wall.size() / 2],
		       p.cpu / (double)runs);
	}
	return 0;
}
