// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of tvcards, each with the arguments after the tool's own
// options (argv[0] is the command's name); each returns the exit status.
#ifndef TVCARDS_COMMANDS_H
#define TVCARDS_COMMANDS_H

namespace tvcards
{

int cmd_build(int argc, char **argv);
int cmd_dump(int argc, char **argv);
int cmd_check(int argc, char **argv);
int cmd_explain(int argc, char **argv);
int cmd_hwconf(int argc, char **argv);
int cmd_import(int argc, char **argv);
int cmd_update(int argc, char **argv);
int cmd_adopt(int argc, char **argv);
int cmd_status(int argc, char **argv);

} // namespace tvcards

#endif
