// SPDX-License-Identifier: GPL-2.0-or-later
// What the sound drivers of TV cards log of the cards they take: the
// Bt878's snd-bt87x, saa7134-alsa and cx88-alsa, read from the kernel log.
#ifndef TVCARDS_SOUND_LOG_H
#define TVCARDS_SOUND_LOG_H

#include <map>
#include <string>
#include <vector>

#include "model/kmsg.h"

namespace tvcards
{

enum class SoundRole {
	card, // the driver made an ALSA card
	unknown_board, // snd-bt87x took a board it does not know (load_all)
	no_audio, // the driver says the chip has no digital audio
};

// As a board message's pattern: the module's printk format (its level
// digit first; none for a device's message), a line it prints, and values
// for its conversions.
struct SoundPattern {
	SoundRole role;
	const char *module;
	const char *format;
	const char *regex; // group 1: the PCI address or the instance
	std::vector<const char *> sample;
	const char *prefix; // what dev_printk puts before it, in a sample
};

const std::vector<SoundPattern> &sound_patterns();
bool sound_pattern_matches(size_t i, const std::string &line);

struct SoundLogLine {
	SoundRole role = SoundRole::card;
	std::string text;
	unsigned long long seq = 0;
};

// The last line of each role, by what the line names: the PCI address
// ("0000:00:06.1") for snd-bt87x, the instance ("saa7134[0]",
// "cx88[0]") for the others.
using SoundLog = std::map<std::string, std::map<SoundRole, SoundLogLine>>;

SoundLog parse_sound_log(const std::vector<KmsgRecord> &records);

} // namespace tvcards

#endif
