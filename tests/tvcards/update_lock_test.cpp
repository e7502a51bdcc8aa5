// SPDX-License-Identifier: GPL-2.0-or-later
// One tvcards update at a time: each takes flock's lock on ROOT/etc/recovery
// before it reads a source, so that the run that gets it last writes from
// the sources as they are by then, and no run's tables are mixed with
// another's. A lock held by someone else is waited for, but not for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "facts.h"
#include "fake_etc.h"
#include "model/table.h"
#include "privileges.h"
#include "tool.h"

// Each test file's names are its own, in the unity build too.
namespace update_lock_test
{

using namespace tvcards;

namespace
{

const char *const tables[] = { TVDETECT_FAMILY0_TABLE, TVDETECT_FAMILY1_TABLE,
			       TVDETECT_FAMILY2_TABLE };
const char bt878[] = "alias pci:v0000109Ed0000036Esv*sd*bc*sc*i* bttv\n";
const char cx23880[] = "alias pci:v000014F1d00008800sv*sd*bc*sc*i* cx8800\n";
const char saa7133[] = "alias pci:v00001131d00007133sv*sd*bc*sc*i* saa7134\n";

// Replaces PATH as a whole: a run reads it before or after, never half.
void put_file(const std::string &path, const std::string &bytes)
{
	write_file(path + ".new", bytes);
	ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0) << path;
}

// A tvcards run in the background, its output in files.
struct Background {
	pid_t pid = -1;
	std::string out, err;
};

Background start(const std::string &dir, const std::vector<std::string> &args,
		 int n)
{
	Background r;
	std::vector<std::string> all = { TVCARDS_BIN };
	std::vector<char *> argv;
	posix_spawn_file_actions_t fa;

	all.insert(all.end(), args.begin(), args.end());
	argv.reserve(all.size() + 1);
	for (std::string &a : all)
		argv.push_back(&a[0]);
	argv.push_back(nullptr);
	r.out = dir + "/out." + std::to_string(n);
	r.err = dir + "/err." + std::to_string(n);
	posix_spawn_file_actions_init(&fa);
	posix_spawn_file_actions_addopen(&fa, 1, r.out.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0600);
	posix_spawn_file_actions_addopen(&fa, 2, r.err.c_str(),
					 O_WRONLY | O_CREAT | O_TRUNC, 0600);
	if (posix_spawn(&r.pid, argv[0], &fa, nullptr, argv.data(), environ) !=
	    0)
		r.pid = -1;
	posix_spawn_file_actions_destroy(&fa);
	return r;
}

ToolResult finish(const Background &r)
{
	ToolResult t;
	int st;

	if (r.pid > 0 && waitpid(r.pid, &st, 0) == r.pid && WIFEXITED(st))
		t.status = WEXITSTATUS(st);
	t.out = read_file(r.out);
	t.err = read_file(r.err);
	return t;
}

struct Root {
	TempDir tmp;
	std::string dir = tmp.path();
	std::string recovery = dir + TVDETECT_TABLE_DIR;
	std::string pci_ids = dir + "/pci.ids";

	Root()
	{
		mkdir((dir + "/etc").c_str(), 0755);
		mkdir(recovery.c_str(), 0755);
		write_file(pci_ids,
			   read_file(TVCARDS_IMPORT_FIXTURES "/pci.ids"));
	}
	std::vector<std::string> args(std::vector<std::string> more = {}) const
	{
		more.insert(more.begin(),
			    { "update", "--root", dir, "--pci-ids", pci_ids });
		return more;
	}
	// A kernel as its package leaves it, made whole at once.
	void install(const std::string &version, const std::string &aliases)
	{
		const std::string modules = dir + "/lib/modules/";
		write_file(modules + ".new/modules.alias", aliases);
		write_file(modules + ".new/modules.order", "");
		ASSERT_EQ(rename((modules + ".new").c_str(),
				 (modules + version).c_str()),
			  0);
	}
	// As dpkg -r leaves it: depmod's alias list stays.
	void uninstall(const std::string &version)
	{
		unlink((dir + "/lib/modules/" + version + "/modules.order")
			       .c_str());
	}
	std::string header(const char *table) const
	{
		CardTable t;
		if (!split_table(read_file(recovery + "/" + table), t))
			return "(no table)";
		return field_text(t.head.info, sizeof(t.head.info));
	}
};

// The header text without the seal that ends it.
std::string unsealed(const std::string &info)
{
	return info.substr(0, info.rfind(" #"));
}

// This process's command name, as /proc/PID/comm gives it.
std::string own_command()
{
	std::string comm = read_file("/proc/self/comm");

	return comm.substr(0, comm.find('\n'));
}

// The lock on DIR, as another process would hold it.
struct Held {
	int fd;
	Held(const std::string &dir, int how)
	{
		const std::string path = dir + "/" TVCARDS_UPDATE_LOCK_NAME;
		fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
		EXPECT_GE(fd, 0) << path;
		EXPECT_EQ(flock(fd, how | LOCK_NB), 0) << path;
	}
	~Held()
	{
		close(fd);
	}
};

// A run that finds the lock held waits for it, and reads its sources once
// it has it: what changed while it waited is in the tables it writes.
TEST(UpdateLock, WaitsAndReadsItsSourcesAfter)
{
	Root root;
	root.install("6.1.0-1-686", bt878);
	ASSERT_EQ(run_tool(root.args()).status, 0);
	const std::string before =
		read_file(root.recovery + "/" TVDETECT_FAMILY2_TABLE);

	Background r;
	{
		Held held(root.recovery, LOCK_EX);
		r = start(root.dir, root.args(), 0);
		ASSERT_GT(r.pid, 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		EXPECT_EQ(waitpid(r.pid, nullptr, WNOHANG), 0)
			<< "did not wait for the lock";
		root.install("6.1.0-2-686", std::string(bt878) + saa7133);
	}
	ToolResult t = finish(r);
	EXPECT_EQ(t.status, 0) << t.err;
	EXPECT_EQ(t.out + t.err, "");
	for (const char *table : tables)
		EXPECT_EQ(unsealed(root.header(table)), TVCARDS_UPDATE_MARK
			  "6.1.0-2-686 +1, pci.ids 2099.01.31")
			<< table;
	EXPECT_FALSE(read_file(root.recovery + "/" TVDETECT_FAMILY2_TABLE) ==
		     before);
}

// The lock file removed and made again while a run waits on the old one
// (a purge and a new installation, an administrator's rm): the lock is the
// file the path names now, and the waiter takes it, whether the holder of
// the old one lets go or not.
TEST(UpdateLock, WaitsOnTheLockFileMadeAgain)
{
	for (const bool lets_go : { true, false }) {
		Root root;
		root.install("6.1.0-1-686", bt878);
		ASSERT_EQ(run_tool(root.args()).status, 0);
		const std::string lock =
			root.recovery + "/" TVCARDS_UPDATE_LOCK_NAME;
		auto held = std::make_unique<Held>(root.recovery, LOCK_EX);
		Background r = start(root.dir, root.args({ "--wait", "3" }), 0);
		ASSERT_GT(r.pid, 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		EXPECT_EQ(waitpid(r.pid, nullptr, WNOHANG), 0)
			<< "did not wait for the lock";
		root.install("6.1.0-2-686", std::string(bt878) + saa7133);
		ASSERT_EQ(unlink(lock.c_str()), 0);
		const int made =
			open(lock.c_str(),
			     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		ASSERT_GE(made, 0);
		close(made);
		if (lets_go)
			held.reset();
		ToolResult t = finish(r);
		EXPECT_EQ(t.status, 0)
			<< (lets_go ? "let go: " : "kept: ") << t.err;
		EXPECT_EQ(unsealed(root.header(TVDETECT_FAMILY2_TABLE)),
			  TVCARDS_UPDATE_MARK
			  "6.1.0-2-686 +1, pci.ids 2099.01.31")
			<< (lets_go ? "let go" : "kept");
	}
}

// Held all along: named, nothing written, status 1, and not before the
// wait is over. A dry run shares the lock with others, but waits for a
// writer.
TEST(UpdateLock, GivesUpAfterTheWait)
{
	const struct {
		int held;
		std::vector<std::string> args;
		int status;
		const char *gave_up; // after how long, as said; null: went on
		int at_least_ms;
	} cases[] = {
		{ LOCK_EX, { "--wait", "1" }, 1, "1 s", 1000 },
		{ LOCK_EX, { "-w", "0" }, 1, "0 s", 0 },
		{ LOCK_EX, { "-n", "--wait=0" }, 1, "0 s", 0 },
		{ LOCK_SH, { "-w", "0" }, 1, "0 s", 0 },
		{ LOCK_SH, { "-n", "-w", "0" }, 0, nullptr, 0 },
	};
	for (const auto &c : cases) {
		Root root;
		root.install("6.1.0-1-686", bt878);
		ASSERT_EQ(run_tool(root.args()).status, 0);
		// Something to write, so that a run that went on would.
		root.install("6.1.0-2-686", cx23880);
		const std::string label = testing::PrintToString(c.args);
		std::map<std::string, std::string> before;
		for (const char *t : tables)
			before[t] = read_file(root.recovery + "/" + t);

		Held held(root.recovery, c.held);
		auto t0 = std::chrono::steady_clock::now();
		ToolResult r = run_tool(root.args(c.args));
		auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
				  std::chrono::steady_clock::now() - t0)
				  .count();
		EXPECT_EQ(r.status, c.status) << label << r.err;
		EXPECT_GE(ms, c.at_least_ms) << label;
		EXPECT_LT(ms, c.at_least_ms + 5000) << label;
		if (c.gave_up != nullptr) {
			EXPECT_EQ(r.out, "") << label;
			// The holder is this test, as /proc/locks tells.
			EXPECT_EQ(r.err, "tvcards: " + root.recovery +
						 "/" TVCARDS_UPDATE_LOCK_NAME
						 ": locked by another tvcards "
						 "update, gave up after " +
						 c.gave_up +
						 "; held by process " +
						 std::to_string(getpid()) +
						 " \"" + own_command() + "\"\n")
				<< label;
		} else {
			EXPECT_NE(r.out.find(": would be replaced\n"),
				  std::string::npos)
				<< label << r.out;
		}
		for (const char *t : tables)
			EXPECT_TRUE(read_file(root.recovery + "/" + t) ==
				    before[t])
				<< label << " " << t;
	}
}

// The lock file (and its directory) is made where it is missing, but not
// by a dry run, which makes nothing; it is root's alone, so that no other
// user can open it and hold the lock; a link in its place is not followed.
// Where the root has no etc/, nothing can be locked.
TEST(UpdateLock, TheLockFile)
{
	std::string unreached; // why another user cannot reach the root
	{
		Root root;
		root.install("6.1.0-1-686", bt878);
		rmdir(root.recovery.c_str());
		ToolResult r = run_tool(root.args({ "-n" }));
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_NE(r.out.find(root.recovery + "/" TVDETECT_FAMILY0_TABLE
						     ": would be created\n"),
			  std::string::npos)
			<< r.out;
		struct stat st;
		EXPECT_NE(stat(root.recovery.c_str(), &st), 0);

		r = run_tool(root.args());
		EXPECT_EQ(r.status, 0) << r.err;
		EXPECT_EQ(unsealed(root.header(TVDETECT_FAMILY1_TABLE)),
			  TVCARDS_UPDATE_MARK
			  "6.1.0-1-686, pci.ids 2099.01.31");
		const std::string lock =
			root.recovery + "/" TVCARDS_UPDATE_LOCK_NAME;
		ASSERT_EQ(lstat(lock.c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(st.st_mode & 07777, 0600u);
		// Another user is the system root's to become: root of a user
		// namespace may have no other uid mapped.
		if (system_root()) {
			// The way there open to all: only the file's mode
			// keeps another user out.
			ASSERT_EQ(chmod(root.dir.c_str(), 0755), 0);
		}
		if (system_root() &&
		    another_user_may(root.recovery, X_OK, &unreached)) {
			pid_t pid = fork();
			if (pid == 0) {
				if (setgid(65534) != 0 || setuid(65534) != 0)
					_exit(2);
				const int fd = open(lock.c_str(), O_RDONLY);
				_exit(fd < 0 && errno == EACCES ? 0 : 1);
			}
			int status = -1;
			ASSERT_EQ(waitpid(pid, &status, 0), pid);
			EXPECT_EQ(status, 0) << "another user opened the lock";
		}
	}
	{
		Root root;
		root.install("6.1.0-1-686", bt878);
		rmdir(root.recovery.c_str());
		rmdir((root.dir + "/etc").c_str());
		ToolResult r = run_tool(root.args());
		EXPECT_EQ(r.status, 1);
		EXPECT_EQ(r.err, "tvcards: " + root.recovery +
					 "/" TVCARDS_UPDATE_LOCK_NAME
					 ": cannot lock: "
					 "No such file or directory\n");
		EXPECT_FALSE(file_exists(root.dir + "/etc"));
	}
	if (!unreached.empty())
		GTEST_SKIP() << "whether another user can open the lock: "
			     << unreached;
}

// What may be found where the lock file belongs. A run that writes puts a
// lock file of its own there, by rename, whatever it is (a link is not
// followed, a FIFO or a device not opened) and whoever holds a lock on it:
// the file it locks is the one at the path, so that no other user can
// ever hold the lock that updates wait for. A dry run, which writes
// nothing, leaves it as it is and reads unlocked, as nothing there is a
// lock a run would take. Each run is bounded (run_time_limit), so that a
// run that blocks on the FIFO fails.
TEST(UpdateLock, WhatIsInTheLockFilePlace)
{
	struct Case {
		const char *what;
		// Makes LOCK; ASIDE is a file outside etc/recovery.
		void (*make)(const std::string &lock, const std::string &aside);
		bool needs_root; // chown and mknod
		bool held; // a lock is held on it all along
	};
	static const Case cases[] = {
		{ "a link to a file",
		  [](const std::string &lock, const std::string &aside) {
			  write_file(aside, "aside\n");
			  chmod(aside.c_str(), 0600);
			  ASSERT_EQ(symlink(aside.c_str(), lock.c_str()), 0);
		  },
		  false, false },
		{ "a dangling link",
		  [](const std::string &lock, const std::string &aside) {
			  ASSERT_EQ(symlink(aside.c_str(), lock.c_str()), 0);
		  },
		  false, false },
		{ "a FIFO",
		  [](const std::string &lock, const std::string &) {
			  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
		  },
		  false, false },
		{ "mode 0644",
		  [](const std::string &lock, const std::string &) {
			  write_file(lock, "");
			  ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
		  },
		  false, false },
		{ "mode 0666, held",
		  [](const std::string &lock, const std::string &) {
			  write_file(lock, "");
			  ASSERT_EQ(chmod(lock.c_str(), 0666), 0);
		  },
		  false, true },
		{ "another user's, held",
		  [](const std::string &lock, const std::string &) {
			  write_file(lock, "");
			  ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
			  ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
		  },
		  true, true },
		{ "a character device",
		  [](const std::string &lock, const std::string &) {
			  ASSERT_EQ(mknod(lock.c_str(), S_IFCHR | 0600,
					  makedev(1, 3)),
				    0);
		  },
		  true, false },
	};
	std::string skipped;

	for (const Case &c : cases) {
		// A device node and another owner are the system root's to
		// make: not root of a user namespace's, as in a package build.
		if (c.needs_root && !system_root()) {
			skipped += std::string(skipped.empty() ? "" : ", ") +
				   c.what;
			continue;
		}
		for (const char *cmd : { "update", "update -n", "adopt -n" }) {
			const std::string label =
				std::string(c.what) + ", " + cmd;
			Root root;
			root.install("6.1.0-1-686", bt878);
			const std::string lock =
				root.recovery + "/" TVCARDS_UPDATE_LOCK_NAME;
			const std::string aside = root.dir + "/aside";
			c.make(lock, aside);
			const bool aside_there = file_exists(aside);
			struct stat was, now;
			ASSERT_EQ(lstat(lock.c_str(), &was), 0) << label;
			std::unique_ptr<Held> held;
			if (c.held)
				held = std::make_unique<Held>(root.recovery,
							      LOCK_EX);
			const bool dry = strchr(cmd, '-') != nullptr;
			std::vector<std::string> args =
				root.args({ "-w", "0" });
			if (strncmp(cmd, "adopt", 5) == 0)
				args = { "adopt", "--root", root.dir,
					 "--pci-ids", root.pci_ids };
			if (dry)
				args.emplace_back("-n");
			ToolResult r = run_tool(args);
			EXPECT_EQ(r.status, 0) << label << ": " << r.err;
			EXPECT_EQ(r.err, "") << label;
			ASSERT_EQ(lstat(lock.c_str(), &now), 0) << label;
			if (dry) {
				EXPECT_EQ(now.st_ino, was.st_ino) << label;
				EXPECT_EQ(now.st_mode, was.st_mode) << label;
				EXPECT_EQ(now.st_uid, was.st_uid) << label;
				EXPECT_FALSE(
					file_exists(root.recovery +
						    "/" TVDETECT_FAMILY0_TABLE))
					<< label;
			} else {
				EXPECT_NE(now.st_ino, was.st_ino) << label;
				EXPECT_TRUE(S_ISREG(now.st_mode)) << label;
				EXPECT_EQ(now.st_mode & 07777, 0600u) << label;
				EXPECT_EQ(now.st_uid, geteuid()) << label;
				EXPECT_TRUE(
					file_exists(root.recovery +
						    "/" TVDETECT_FAMILY0_TABLE))
					<< label;
			}
			// What a link names is neither written nor made.
			EXPECT_EQ(file_exists(aside), aside_there) << label;
			if (aside_there) {
				EXPECT_EQ(read_file(aside), "aside\n") << label;
			}
		}
	}
	if (!skipped.empty())
		GTEST_SKIP() << "not root: no chown or mknod for " << skipped;
}

// A directory where the lock file belongs cannot be replaced: a run that
// writes says so and writes nothing; a dry run reads unlocked.
TEST(UpdateLock, ADirectoryInTheLockFilePlace)
{
	Root root;
	root.install("6.1.0-1-686", bt878);
	const std::string lock = root.recovery + "/" TVCARDS_UPDATE_LOCK_NAME;
	ASSERT_EQ(mkdir(lock.c_str(), 0700), 0);
	ToolResult r = run_tool(root.args());
	EXPECT_EQ(r.status, 1);
	EXPECT_EQ(r.err,
		  "tvcards: " + lock + ": cannot lock: Is a directory\n");
	EXPECT_FALSE(file_exists(root.recovery + "/" TVDETECT_FAMILY0_TABLE));
	r = run_tool(root.args({ "-n" }));
	EXPECT_EQ(r.status, 0) << r.err;
	EXPECT_NE(r.out.find("/" TVDETECT_FAMILY0_TABLE ": would be created\n"),
		  std::string::npos)
		<< r.out;
}

// Rounds of two to four runs started one after another while the sources
// change before each start: kernels installed and removed, the local
// listing rewritten. After each round, the tables are what one more run
// would make (a dry run shows no change), and one set: all three headers
// name the same kernels, the newest installed among them. In four parts of
// 50 rounds, each on a root of its own, which ctest runs side by side.
class UpdateLockRounds : public testing::TestWithParam<int>
{
};

TEST_P(UpdateLockRounds, ConcurrentRunsEndUpToDate)
{
	const int rounds = 50;
	Root root;
	std::vector<std::string> installed, removed;
	int change = 0, stale = 0, mixed = 0, failed = 0;
	std::string first_failure;

	mkdir((root.dir + TVDETECT_LISTING_DIR).c_str(), 0755);
	root.install("6.1.0-0-686", bt878);
	installed.push_back("6.1.0-0-686");
	for (int round = 0; round < rounds; round++) {
		std::vector<Background> runs;
		// What removed kernels left, gone while no run reads it.
		for (const std::string &k : removed)
			std::filesystem::remove_all(root.dir + "/lib/modules/" +
						    k);
		removed.clear();
		for (int i = 0; i < 2 + round % 3; i++) {
			change++;
			if (change % 2 == 0) {
				const std::string k = "6.1.0-" +
						      std::to_string(change) +
						      "-686";
				// Every family keeps a card, so that no run
				// has an emptied table to report.
				root.install(k, std::string(bt878) + cx23880 +
							saa7133);
				installed.push_back(k);
				if (installed.size() > 2) {
					root.uninstall(installed.front());
					removed.push_back(installed.front());
					installed.erase(installed.begin());
				}
			} else {
				char card[64];
				snprintf(card, sizeof(card),
					 "1234:%04x * \"card %d\"\n",
					 change & 0xffff, change);
				put_file(root.dir + TVDETECT_LISTING_DIR
						 "/" TVDETECT_FAMILY0_TABLE
						 ".list",
					 card);
			}
			runs.push_back(start(root.dir, root.args(), i));
		}
		bool ok = true;
		for (const Background &r : runs) {
			ToolResult t = finish(r);
			if (ok &&
			    (t.status != 0 || !t.out.empty() || !t.err.empty()))
				first_failure = "status " +
						std::to_string(t.status) +
						": " + t.out + t.err;
			ok = ok && t.status == 0 && t.out.empty() &&
			     t.err.empty();
		}
		failed += !ok;

		ToolResult dry = run_tool(root.args({ "-n" }));
		stale +=
			dry.status != 0 || !dry.out.empty() || !dry.err.empty();
		const std::string info =
			unsealed(root.header(TVDETECT_FAMILY0_TABLE));
		bool one_set =
			info.find(" " + installed.back()) != std::string::npos;
		for (const char *t : tables)
			one_set = one_set && unsealed(root.header(t)) == info;
		mixed += !one_set;
	}
	RecordProperty("rounds", rounds);
	RecordProperty("stale", stale);
	RecordProperty("mixed", mixed);
	EXPECT_EQ(failed, 0) << "rounds with a run that failed, the first: "
			     << first_failure;
	EXPECT_EQ(stale, 0)
		<< "rounds with tables older than the sources, of " << rounds;
	EXPECT_EQ(mixed, 0)
		<< "rounds with tables of more than one run, of " << rounds;
}

INSTANTIATE_TEST_SUITE_P(UpdateLock, UpdateLockRounds, testing::Range(0, 4));

} // namespace

} // namespace update_lock_test
