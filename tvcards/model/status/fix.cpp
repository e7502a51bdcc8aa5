// SPDX-License-Identifier: GPL-2.0-or-later
// Where the fixes act: on the running system, its own paths and every
// command; under another root, that root's files, and what the kernel and
// udev are to do left as advice for the system that runs the kernel.
#include <string>
#include <vector>

#include "model/status/card.h"
#include "model/status/link_type.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

std::string kernel_system(const CardStatus &c)
{
	return c.kernel.empty()
		       ? "the system that runs the kernel"
		       : "the system that runs kernel " + shell_word(c.kernel);
}

} // namespace

void set_fix(Link &l, std::vector<std::string> commands,
	     const std::string &lead, const std::string &tail)
{
	l.commands = std::move(commands);
	l.fix = lead;
	for (size_t i = 0; i < l.commands.size(); i++)
		l.fix += (i ? " && " : "") + l.commands[i];
	l.fix += tail;
}

void set_advice(Link &l, const std::string &text)
{
	l.commands.clear();
	l.fix.clear();
	l.advice = text;
}

std::string fix_path(const CardStatus &c, const std::string &path)
{
	return c.root.empty() ? path : shell_word(c.root + path);
}

std::string update_fix(const CardStatus &c)
{
	return c.root.empty() ? "tvcards update"
			      : "tvcards update --root " + shell_word(c.root);
}

std::string inside(const CardStatus &c, const std::string &command)
{
	return c.root.empty() ? command
			      : "chroot " + shell_word(c.root) + " " + command;
}

void set_kernel_fix(const CardStatus &c, Link &l,
		    std::vector<std::string> files,
		    const std::vector<std::string> &kernel)
{
	if (c.root.empty()) {
		files.insert(files.end(), kernel.begin(), kernel.end());
		set_fix(l, std::move(files));
		return;
	}
	set_fix(l, std::move(files));
	l.advice.clear();
	l.kernel_commands = kernel;
}

std::string kernel_side(const CardStatus &c)
{
	return c.root.empty() ? "" : "on " + kernel_system(c) + ", ";
}

std::string then_run(const CardStatus &c)
{
	return c.root.empty() ? ", then run: "
			      : ", then, on " + kernel_system(c) + ", run: ";
}

// What only the system that runs the kernel can do, said as advice to it
// before the link's own.
void advise_kernel_side(const CardStatus &c, Link &l)
{
	std::string s;

	if (l.kernel_commands.empty())
		return;
	s = (l.commands.empty() ? "on " : "then, on ") + kernel_system(c) +
	    ", run: ";
	for (size_t i = 0; i < l.kernel_commands.size(); i++)
		s += (i ? " && " : "") + l.kernel_commands[i];
	l.advice = s + (l.advice.empty() ? "" : "; " + l.advice);
}

} // namespace tvcards
