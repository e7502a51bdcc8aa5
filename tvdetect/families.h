// SPDX-License-Identifier: GPL-2.0-or-later
// The card families, in the order they are tried: each one's card table and
// the command its start script runs. infile and mod_probe spell them with
// these names, and the companion tools' family table (lib/detect_module) is
// made of the same, so that each text is written here and nowhere else.
#ifndef TVDETECT_FAMILIES_H
#define TVDETECT_FAMILIES_H

#define FAMILY0_TABLE "/etc/recovery/bttdata"
#define FAMILY1_TABLE "/etc/recovery/cx88data"
#define FAMILY2_TABLE "/etc/recovery/saa7134data"

#define FAMILY0_COMMAND "modprobe bttv"
#define FAMILY1_COMMAND "modprobe cx8800"
#define FAMILY2_COMMAND "modprobe saa7134"

// The start script, its directory, the name it is written under before it
// is renamed over the script (a mkstemp template), and its text around the
// family's command.
#define START_SCRIPT "/etc/rc.d/tv.sh"
#define START_SCRIPT_DIR "/etc/rc.d"
#define START_SCRIPT_TEMP "/etc/rc.d/.tv.sh.XXXXXX"
#define START_SCRIPT_FORMAT "\n%s\n"

// The hardware list that is read.
#define HWCONF_FILE "/etc/sysconfig/hwconf"

#endif
