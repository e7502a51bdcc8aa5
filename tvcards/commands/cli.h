// SPDX-License-Identifier: GPL-2.0-or-later
// What every tvcards command shares: exit statuses, messages and option
// parsing.
#ifndef TVCARDS_CLI_H
#define TVCARDS_CLI_H

#include <getopt.h>
#include <optional>
#include <string>

#include "shared/error.h"
#include "shared/exitcodes.h"
#include "shared/file_io.h"

namespace tvcards
{

// The statuses of exitcodes.h, under the names the commands use.
const int exit_ok = TVCARDS_EXIT_SUCCESS;
const int exit_problem = TVCARDS_EXIT_FAILURE;
const int exit_usage = TVCARDS_EXIT_USAGE;
const int exit_kept = TVCARDS_EXIT_KEPT;
const int exit_not_known = TVCARDS_EXIT_NOT_KNOWN;
const int exit_negative = TVCARDS_EXIT_NEGATIVE;
// The last line of every command's help: what each status means is said
// once, in the manual's table.
#define TVCARDS_EXIT_STATUS_HELP "Exit status: see EXIT STATUS in tvcards(1).\n"

// "tvcards: MSG" on standard error.
void say(const std::string &msg);
// Says E, "tvcards: " and its text, and gives back the exit status it ends
// the command with.
int fail(const Error &e);
// Says MSG and how to get help for COMMAND (null: the tool); returns
// exit_usage.
int bad_usage(const std::string &msg, const char *command);

// After a replace_file(s), or a command's write through them, that
// returned E: says E and what each file of the set is left as, and gives
// back E's status; or, without E, says that the files replaced may not
// last a crash where so, and gives back exit_ok.
int say_replacement(const Error &e, const Replacement &r);

// "tvcards VERSION" on standard output.
void print_version();

// Parses a command's options: the exit status when the command ends here
// (help, version, bad usage), nothing when it goes on. TAKE gets every option
// but -h, which prints HELP, and -V (--version), which every command takes; it
// returns false for an option the command does not know. An option with a
// value may be given once, but those in REPEATABLE; an empty value is bad
// usage.
std::optional<int> options(int argc, char **argv, const char *shortopts,
			   const struct option *longopts, const char *help,
			   bool (*take)(int opt, const char *arg, void *ctx),
			   void *ctx, const char *repeatable = "");

// The option OPT of the command as the user typed it last ("-n", "--dry",
// "--dry-run"), for a message that names it; NAME where it was not given.
std::string given_as(int opt, const char *name);

// Makes ROOT (a --root, named as given), when it is a directory, the root
// of every path under it (set_root); nothing to do when it is empty (no
// --root). Else an Error says what it is, "DIR: no such directory".
Error check_root(const std::string &root);

// --numeric, the PCI names switch of the commands that show names: a long
// option alone, as -n is --dry-run wherever a command writes.
const int opt_numeric = 0x100;

// What -n (--dry-run) says of a file the command would write: "PATH: would
// be replaced", or "created" where there is none, on standard output.
void say_would_write(const std::string &path);

extern const struct option help_only[];
// Takes -o into the std::string at CTX.
bool take_output(int opt, const char *arg, void *ctx);

} // namespace tvcards

#endif
