// SPDX-License-Identifier: GPL-2.0-or-later
// The sound link: the ALSA card that the card's sound driver made (for a
// Bt878 and a cx88 chip on the audio function ADDR.1, which a PCI driver of
// its own takes; for a saa7134 chip on the card's own function) and its
// nodes in /dev/snd.
#ifndef TVCARDS_STATUS_SOUND_H
#define TVCARDS_STATUS_SOUND_H

#include <string>
#include <vector>

#include "model/board.h"
#include "model/sound_log.h"
#include "model/status/link.h"
#include "model/status/nodes.h"

namespace tvcards
{

// A PCI alias of a module other than the TV drivers'.
struct ModuleAlias {
	std::string module; // as modules.alias names it: snd_bt87x
	int32_t vendor, device, subvendor, subdevice; // -1 for *
};

// What the sound link reads once for every card.
struct SoundSystem {
	bool read = false;
	std::vector<ModuleAlias> aliases; // of snd_bt87x and bt878
	SoundLog log;
};

struct SoundLink {
	std::string module; // that makes the ALSA card: snd-bt87x
	// The function that carries the sound: ADDR.1, or the card itself;
	// "" where there is none.
	std::string function;
	// Why the board has no sound, where it has none: "" where it has.
	std::string none;
	std::string bound; // the PCI driver of an audio function; "" for none
	std::string bound_error;
	bool loaded = false; // the module is in /sys/module
	std::string dir; // the function's sound directory in sysfs
	std::string error; // it cannot be read: why
	bool denied = false;
	std::string card; // card0; "" for none
	std::string id; // its id file: "Bt87x"
	std::vector<DeviceNode> nodes; // controlC0, pcmC0D0c, in /dev/snd
	// snd-bt87x: whether its own device table names the board (without
	// load_all it takes no other), its load_all parameter ("Y", "N";
	// "" when not loaded), and the options modprobe.d gives it.
	bool known_board = true;
	std::string load_all;
	std::vector<ModprobeOption> options;
	std::string logged; // the driver's last line of this card
	bool logged_unknown = false; // snd-bt87x runs it as an unknown board
};

extern const LinkType sound_link;

} // namespace tvcards

#endif
