// SPDX-License-Identifier: GPL-2.0-or-later
// What every tvcards command shares: exit statuses, messages and option
// parsing.
#ifndef TVCARDS_CLI_H
#define TVCARDS_CLI_H

#include <getopt.h>
#include <string>

#include "exitcodes.h"
#include "file_io.h"

// The statuses of exitcodes.h, under the names the commands use.
const int exit_ok = TVCARDS_EXIT_SUCCESS;
const int exit_problem = TVCARDS_EXIT_FAILURE;
const int exit_usage = TVCARDS_EXIT_USAGE;
const int exit_kept = TVCARDS_EXIT_KEPT;
const int exit_not_known = TVCARDS_EXIT_NOT_KNOWN;
// The last line of every command's help: what each status means is said
// once, in the manual's table.
#define TVCARDS_EXIT_STATUS_HELP "Exit status: see EXIT STATUS in tvcards(1).\n"

// "tvcards: MSG" on standard error.
void say(const std::string &msg);
// Says MSG and how to get help for COMMAND (null: the tool); returns
// exit_usage.
int bad_usage(const std::string &msg, const char *command);

// After a replace_file(s) that returned REPLACED: says why the file at
// PATH could not be written and what each file of the set is left as, or
// that the files replaced may not last a crash. exit_problem when not
// REPLACED, else exit_ok.
int say_replacement(bool replaced, const std::string &path,
		    const Replacement &r);

// "tvcards VERSION" on standard output.
void print_version();

// Parses a command's options; returns -1 to go on, else an exit status.
// TAKE gets every option but -h, which prints HELP, and -V (--version),
// which every command takes; it returns non-zero for an option the command
// does not know. An option with a value may be given once, but those in
// REPEATABLE; an empty value is bad usage.
int options(int argc, char **argv, const char *shortopts,
	    const struct option *longopts, const char *help,
	    int (*take)(int opt, const char *arg, void *ctx), void *ctx,
	    const char *repeatable = "");

// -1 when ROOT (a --root, named as given) is a directory, which is then
// the root of every path under it (set_root), or empty (no --root); else
// says what it is, "DIR: no such directory", and returns exit_problem.
int check_root(const std::string &root);

extern const struct option help_only[];
// Takes -o into the std::string at CTX.
int take_output(int opt, const char *arg, void *ctx);

#endif
