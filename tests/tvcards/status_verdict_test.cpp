// SPDX-License-Identifier: GPL-2.0-or-later
// The verdict's word on a card, along a chain of links made for the test:
// which functions work, which do not and why, and where the card breaks
// before them.
#include <gtest/gtest.h>

#include <sstream>

#include "facts.h"
#include "model/status.h"
#include "model/status/link_type.h"

// Each test file's names are its own, in the unity build too.
namespace status_verdict_test
{

using namespace tvcards;

namespace
{

std::string driver_text(const CardStatus &)
{
	return "saa7134 is not loaded";
}

std::string video_text(const CardStatus &)
{
	return "no video4linux device";
}

std::string sound_text(const CardStatus &)
{
	return "saa7134-alsa is not loaded";
}

std::string other_text(const CardStatus &)
{
	return "what the link found";
}

const LinkType driver = { "driver", "driver",	 true,	  nullptr,
			  nullptr,  driver_text, nullptr, nullptr };
const LinkType board = { "board", "board",    false,   nullptr,
			 nullptr, other_text, nullptr, nullptr };
const LinkType video = { "device_nodes", "device nodes", true,
			 nullptr,	 nullptr,	 video_text,
			 nullptr,	 nullptr,	 "video" };
const LinkType sound = { "sound",    "sound", true,    nullptr, nullptr,
			 sound_text, nullptr, nullptr, "sound" };
const LinkType tuner = { "tuner",    "tuner", false,   nullptr, nullptr,
			 other_text, nullptr, nullptr, "tuner" };
const LinkType remote = { "remote",   "remote", false,	 nullptr, nullptr,
			  other_text, nullptr,	nullptr, "remote" };
const LinkType radio = { "radio",    "radio", true,    nullptr, nullptr,
			 other_text, nullptr, nullptr, "radio" };

const std::vector<const LinkType *> chain = { &driver, &board,	&video, &sound,
					      &tuner,  &remote, &radio };

struct VerdictCase {
	const char *name;
	// Each link's state, in the chain's order: ok, broken, unknown,
	// absent.
	const char *states;
	const char *verdict;
};

const VerdictCase cases[] = {
	{ "everything_works", "ok ok ok ok ok ok ok",
	  "0000:00:05.0 works for video, sound, tuner, remote and radio" },
	{ "functions_not_present_are_not_named",
	  "ok ok ok absent ok absent absent",
	  "0000:00:05.0 works for video and tuner" },
	{ "video_and_radio_but_no_sound", "ok ok ok broken ok absent ok",
	  "0000:00:05.0 works for video, tuner and radio; no sound: "
	  "saa7134-alsa is not loaded (fix: " TVDETECT_FAMILY2_COMMAND
	  "-alsa)" },
	{ "a_function_not_known_is_said", "ok unknown ok ok unknown absent ok",
	  "0000:00:05.0 works for video, sound and radio; tuner not known" },
	{ "nothing_works", "ok ok broken broken unknown absent absent",
	  "0000:00:05.0 works for none of its functions; no video: no "
	  "video4linux device (fix: see dmesg); no sound: saa7134-alsa is "
	  "not loaded (fix: " TVDETECT_FAMILY2_COMMAND
	  "-alsa); tuner not known" },
	// The functions after a link that is none wait on its fix.
	{ "broken_before_the_functions",
	  "broken unknown broken broken unknown absent broken",
	  "0000:00:05.0 breaks at the driver (fix: " TVDETECT_FAMILY2_COMMAND
	  ")" },
	{ "video_works_but_the_board_is_wrong",
	  "ok broken ok broken unknown absent absent",
	  "0000:00:05.0 works for video, but breaks at the board (fix: "
	  "echo 'options saa7134 card=53' >>/etc/modprobe.d/tvcards.conf)" },
};

class VerdictTest : public testing::TestWithParam<VerdictCase>
{
};

LinkState state_of(const std::string &word)
{
	return word == "ok"	  ? LinkState::ok
	       : word == "broken" ? LinkState::broken
	       : word == "absent" ? LinkState::absent
				  : LinkState::unknown;
}

// The fix each link would give where broken.
std::string fix_of(const LinkType &t)
{
	return &t == &driver  ? TVDETECT_FAMILY2_COMMAND
	       : &t == &board ? "echo 'options saa7134 card=53' "
				">>/etc/modprobe.d/tvcards.conf"
	       : &t == &video ? "see dmesg"
	       : &t == &sound ? TVDETECT_FAMILY2_COMMAND "-alsa"
			      : "";
}

TEST_P(VerdictTest, SaysWhichFunctionsWork)
{
	const VerdictCase &vc = GetParam();
	CardStatus c;
	std::istringstream words(vc.states);

	c.address = "0000:00:05.0";
	c.links.assign(chain.size(), Link());
	for (size_t i = 0; i < chain.size(); i++) {
		std::string word;
		ASSERT_TRUE(words >> word) << vc.states;
		c.links[i].state = state_of(word);
		if (c.links[i].state == LinkState::broken) {
			c.links[i].fix = fix_of(*chain[i]);
			if (c.broken < 0)
				c.broken = (int)i;
		}
	}
	EXPECT_EQ(card_verdict(c, chain), vc.verdict);
}

INSTANTIATE_TEST_SUITE_P(Chains, VerdictTest, testing::ValuesIn(cases),
			 [](const testing::TestParamInfo<VerdictCase> &info) {
				 return std::string(info.param.name);
			 });

// The state's names: the text's, the JSON's and the metrics' label.
TEST(LinkStateName, EachStateItsName)
{
	EXPECT_STREQ(link_state_name(LinkState::ok), "ok");
	EXPECT_STREQ(link_state_name(LinkState::broken), "broken");
	EXPECT_STREQ(link_state_name(LinkState::unknown), "not known");
	EXPECT_STREQ(link_state_name(LinkState::absent), "not present");
}

// The chain's functions: the device nodes are the card's video, and the
// links before them stand for none.
TEST(StatusChain, VideoIsTheDeviceNodes)
{
	for (const LinkType *t : status_chain()) {
		if (t == &nodes_link) {
			EXPECT_STREQ(t->function, "video");
		} else if (link_index(*t) < link_index(nodes_link)) {
			EXPECT_EQ(t->function, nullptr) << t->key;
		}
	}
}

} // namespace

namespace
{

// Where a fix acts: on the running system, its own paths and every
// command; under another root, that root's paths (quoted as a shell word),
// tvcards and tvdetect given it, and the kernel's part left for the system
// that runs the kernel.
struct PlaceCase {
	const char *root;
	const char *path, *update, *detect, *then_run, *kernel_side;
	std::vector<std::string> fix_commands, kernel_commands;
};

const PlaceCase place_cases[] = {
	{ "",
	  TVDETECT_HWCONF,
	  "tvcards update",
	  "tvdetect",
	  ", then run: ",
	  "",
	  { "printf x >>" TVDETECT_HWCONF, TVDETECT_FAMILY2_COMMAND },
	  {} },
	{ "/mnt/a b",
	  "'/mnt/a b" TVDETECT_HWCONF "'",
	  "tvcards update --root '/mnt/a b'",
	  "chroot '/mnt/a b' tvdetect",
	  ", then, on the system that runs kernel 6.1.0-test, run: ",
	  "on the system that runs kernel 6.1.0-test, ",
	  { "printf x >>'/mnt/a b" TVDETECT_HWCONF "'" },
	  { TVDETECT_FAMILY2_COMMAND } },
};

class FixPlaceTest : public testing::TestWithParam<PlaceCase>
{
};

TEST_P(FixPlaceTest, FixActsWhereAsked)
{
	const PlaceCase &p = GetParam();
	CardStatus c;
	Link l;

	c.root = p.root;
	c.kernel = "6.1.0-test";
	EXPECT_EQ(fix_path(c, TVDETECT_HWCONF), p.path);
	EXPECT_EQ(update_fix(c), p.update);
	EXPECT_EQ(inside(c, "tvdetect"), p.detect);
	EXPECT_EQ(then_run(c), p.then_run);
	EXPECT_EQ(kernel_side(c), p.kernel_side);
	set_kernel_fix(c, l, { "printf x >>" + fix_path(c, TVDETECT_HWCONF) },
		       { TVDETECT_FAMILY2_COMMAND });
	EXPECT_EQ(l.commands, p.fix_commands);
	EXPECT_EQ(l.kernel_commands, p.kernel_commands);
}

INSTANTIATE_TEST_SUITE_P(Places, FixPlaceTest, testing::ValuesIn(place_cases),
			 [](const testing::TestParamInfo<PlaceCase> &info) {
				 return *info.param.root
						? std::string("root")
						: std::string("running");
			 });

} // namespace

} // namespace status_verdict_test
