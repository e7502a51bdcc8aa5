// SPDX-License-Identifier: GPL-2.0-or-later
// tvcards update: the three card tables from the installed kernels, pci.ids
// and the administrator's listings, rewritten only when they change.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/cli.h"
#include "commands/commands.h"
#include "model/pciids.h"
#include "model/update.h"
#include "shared/file_io.h"
#include "shared/lock.h"

namespace tvcards
{

namespace
{

// Brings the card tables up to date in three steps: take the lock, plan, write. plan_update gives
// each table a fate, the loop in cmd_update reports it, and write_update carries the plan out. The
// lock comes before the plan because it has to cover the reading as well as the writing. A dry run
// goes through the same steps and returns just before the write, with the status the plan gave.
const char update_kept_text[] =
	": not made by tvcards update, left as it is (--force replaces it)";
const char changed_text[] =
	": changed by hand, left as it is (--force replaces it)";

const char update_help[] =
	"Usage: tvcards update [--root DIR] [--pci-ids FILE] [-x VERSION]...\n"
	"                      [--wait SECONDS] [--force] [-n [--json]]\n"
	"Make " TVDETECT_FAMILY0_PATH ", " TVDETECT_FAMILY1_TABLE
	" and " TVDETECT_FAMILY2_TABLE " from the PCI\n"
	"aliases of bttv, cx8800 and saa7134 of every installed kernel, the\n"
	"boards that pci.ids lists under the chips they bind, and the cards\n"
	"of " TVDETECT_LISTING_DIR "/" TVDETECT_FAMILY0_TABLE
	".list, " TVDETECT_FAMILY1_TABLE ".list and " TVDETECT_FAMILY2_TABLE
	".list,\n"
	"which are added to the table or take the place of the card with the\n"
	"same four identifiers. A kernel is installed while\n"
	"/lib/modules/VERSION holds modules.alias, which is read, and one of\n"
	"modules.order, modules.builtin and kernel/, which its package owns;\n"
	"where none is, the shipped /usr/share/tvdetect/modules.alias is\n"
	"read. Tables that would come out the same are not written; the\n"
	"others are written together by temporary file and rename. A table\n"
	"that update did not make, or that was changed since, is left as it\n"
	"is. One update runs at a time: each takes flock's lock "
	"on\n" TVCARDS_UPDATE_LOCK " before it reads anything, -n a\n"
	"shared one.\n"
	"\n"
	"  -r, --root DIR       work on DIR" TVDETECT_TABLE_DIR
	", DIR" TVDETECT_LISTING_DIR ",\n"
	"                       DIR/lib/modules and DIR/usr/share/tvdetect,\n"
	"                       DIR taken as / (links resolve inside it)\n"
	"  -p, --pci-ids FILE   the PCI ID database (default: the one libpci\n"
	"                       reads, else the first there of\n"
	"                       /usr/share/misc/pci.ids and\n"
	"                       /usr/share/hwdata/pci.ids; never under DIR)\n"
	"  -x, --exclude-kernel VERSION\n"
	"                       leave the kernel VERSION out, whatever files\n"
	"                       of it are left (its removal hook gives it);\n"
	"                       one with no directory there is said\n"
	"  -w, --wait SECONDS   wait at most SECONDS for the lock (60)\n"
	"  -f, --force          replace tables that update did not make too\n"
	"  -n, --dry-run        print what would change, write nothing\n"
	"  -j, --json           with -n, print the plan as JSON\n"
	"  -h, --help           show this help\n"
	"  -V, --version        show the version\n"
	"\n" TVCARDS_EXIT_STATUS_HELP;

// One day, 24 * 3600 seconds; the upper limit is included.
const long most_wait = 86400;

struct UpdateOptions {
	UpdateSources src;
	// Kept as text so that a bad value can be quoted in the message. Null means not given and
	// selects the default wait.
	const char *wait = nullptr; // seconds
	bool force = false;
	bool dry_run = false;
	bool json = false;
};

// Keeps the last character, so "/" stays "/"; an empty string comes back unchanged because the
// size is tested before back().
std::string without_slashes(std::string s)
{
	while (s.size() > 1 && s.back() == '/')
		s.pop_back();
	return s;
}

// -x adds to a list each time it is given, while the other options with a value overwrite the one
// before.
bool take_update(int opt, const char *arg, void *ctx)
{
	UpdateOptions *o = static_cast<UpdateOptions *>(ctx);

	if (opt == 'r')
		o->src.root = arg;
	else if (opt == 'p')
		o->src.pci_ids = arg;
	else if (opt == 'x')
		// A version is a directory's name: "6.1.0-1/" is "6.1.0-1",
		// as a shell's completion gives it.
		o->src.exclude_kernels.emplace_back(without_slashes(arg));
	else if (opt == 'w')
		o->wait = arg;
	else if (opt == 'f')
		o->force = true;
	else if (opt == 'n')
		o->dry_run = true;
	else if (opt == 'j')
		o->json = true;
	else
		return false;
	return true;
}

// What writing T would change, as the listing lines that go ("-") and
// come ("+").
void show_change(const TablePlan &t)
{
	const TableChange c = table_change(t);

	printf("%s: would be %s\n", t.path.c_str(),
	       t.existed ? "replaced" : "created");
	for (const std::string &l : c.removed)
		printf("- %s\n", l.c_str());
	for (const std::string &l : c.added)
		printf("+ %s\n", l.c_str());
}

// Seconds, 0 to most_wait; nothing for anything else.
std::optional<long> wait_seconds(const char *text)
{
	char *end;
	long n;

	// Not given is different from given but empty: "" falls to the digit test below and is
	// refused.
	if (text == nullptr)
		return default_lock_wait_seconds;
	// strtol would accept leading blanks and a sign, so " 5", "+5" and "-5" are stopped here. That
	// is also why n needs no test against 0.
	if (*text < '0' || *text > '9')
		return std::nullopt;
	// strtol sets errno on overflow but does not clear it on success, so an old value would look
	// like a failure.
	errno = 0;
	n = strtol(text, &end, 10);
	// "60s" leaves end at the 's' and is refused, "86400" passes, "86401" does not.
	if (errno != 0 || *end != '\0' || n > most_wait)
		return std::nullopt;
	return n;
}

} // namespace

int cmd_update(int argc, char **argv)
{
	static const struct option longopts[] = {
		{ "root", required_argument, nullptr, 'r' },
		{ "pci-ids", required_argument, nullptr, 'p' },
		{ "exclude-kernel", required_argument, nullptr, 'x' },
		{ "wait", required_argument, nullptr, 'w' },
		{ "force", no_argument, nullptr, 'f' },
		{ "dry-run", no_argument, nullptr, 'n' },
		{ "json", no_argument, nullptr, 'j' },
		{ "help", no_argument, nullptr, 'h' },
		{ nullptr, 0, nullptr, 0 }
	};
	UpdateOptions o;
	UpdatePlan plan;
	int st, lock;

	if (std::optional<int> end =
		    options(argc, argv, "r:p:x:w:fnjh", longopts, update_help,
			    take_update, &o, "x"))
		return *end;
	if (argc != optind)
		return bad_usage("update takes no arguments", "update");
	// The JSON describes a plan, which is printed as the result only in a dry run.
	if (o.json && !o.dry_run)
		return bad_usage("--json needs --dry-run", "update");
	const std::optional<long> wait = wait_seconds(o.wait);
	// Tests for a missing value, not for zero: "--wait 0" is valid. o.wait cannot be null in the
	// message, since null gave the default.
	if (!wait)
		return bad_usage(given_as('w', "--wait") +
					 " takes seconds, 0 to " +
					 std::to_string(most_wait) + ", not '" +
					 o.wait + "'",
				 "update");
	if (Error e = check_root(o.src.root))
		return fail(e);
	// Looked for only when not given: an empty value is refused above.
	if (o.src.pci_ids.empty())
		o.src.pci_ids = default_pci_ids();
	// "/mnt/" becomes "/mnt" and "/" becomes empty, so the paths appended below do not start with
	// a double slash. It comes after check_root, which sees the directory as it was given.
	while (!o.src.root.empty() && o.src.root.back() == '/')
		o.src.root.pop_back();
	// Held until the process ends, the tables written. A file of root's
	// alone, so that no one else can hold it and stop the updates; it
	// stays put, and purge removes it. A dry run makes nothing, and shares
	// the lock with others.
	if (Error e = lock_tables(o.src.root + TVDETECT_TABLE_DIR, o.dry_run,
				  *wait, lock))
		return fail(e);
	for (const tv_family &f : tv_families)
		if (Error e = output_is_input(o.src.root + f.table,
					      { o.src.pci_ids }))
			return fail(e);
	// The only use of force: from here on a table's fate in the plan already accounts for it.
	if (Error e = plan_update(o.src, o.force, plan))
		return fail(e);
	for (const std::string &note : plan.notes)
		say(note);
	st = exit_ok;
	for (const TablePlan &t : plan.tables) {
		// Neither fate ends the run. The table is named, the status becomes exit_kept, and the
		// loop and the write after it go on.
		if (t.fate == TableFate::kept || t.fate == TableFate::changed) {
			say(t.path + (t.fate == TableFate::kept
					      ? update_kept_text
					      : changed_text));
			st = exit_kept;
		} else if (t.fate == TableFate::write && o.dry_run && !o.json) {
			show_change(t);
		}
	}
	// After the loop, because the JSON carries the final status.
	if (o.json)
		fputs(update_plan_json(plan, st).c_str(), stdout);
	if (o.dry_run)
		return st;
	Replacement r;
	// A failed write outranks exit_kept, so its status is returned in place of st.
	if (int failed = say_replacement(write_update(plan, r), r))
		return failed;
	// Reached only when the write succeeded, so these messages do not appear for a dry run or a
	// failed update.
	for (const TablePlan &t : plan.tables)
		if (!t.emptied.empty())
			say(t.emptied);
	// Still exit_kept when one table was left alone, even if others were written.
	return st;
}

} // namespace tvcards
