// SPDX-License-Identifier: GPL-2.0-or-later
// The board link in the chain; model/board.cpp reads the kernel's log for
// it and judges it.
#include "model/status/board.h"

#include <nlohmann/json.hpp>

#include "model/board_json.h"
#include "model/status.h"
#include "model/status/link_type.h"
#include "model/status/system.h"

namespace tvcards
{

namespace
{

// Ties the board findings to the status chain: the read step fills c.board, the judge turns it
// into a state and advice, and the text and JSON steps print the same c.board. The read compares
// the bound driver with the wanted module, so c.driver must be filled first.
void read_board_link(System &sys, CardStatus &c)
{
	c.board = read_board(sys.prefix, sys.boards, c.fn, c.address, c.family,
			     c.driver.bound == c.driver.module);
}

void judge_board_link(const CardStatus &c, Link &l)
{
	BoardFixPlace at;

	at.conf = fix_path(c, modprobe_file);
	at.then_run = then_run(c);
	at.kernel_side = kernel_side(c);
	const BoardFix f = board_fix(c.board, at);
	// f.conf is where the commands split: with three commands and conf 1, set_kernel_fix gets the
	// first in one list and the other two in the next.
	const auto kernel = f.commands.begin() + (std::ptrdiff_t)f.conf;
	l.state = board_state(f);
	set_kernel_fix(c, l, { f.commands.begin(), kernel },
		       { kernel, f.commands.end() });
	l.advice = f.advice;
}

std::string board_link_text(const CardStatus &c)
{
	return board_text(c.board);
}

nlohmann::json board_link_json(const CardStatus &c)
{
	return board_json(c.board);
}

} // namespace

const LinkType board_link = {
	"board",	  "board",	   false,	    read_board_link,
	judge_board_link, board_link_text, board_link_json, nullptr
};

} // namespace tvcards
