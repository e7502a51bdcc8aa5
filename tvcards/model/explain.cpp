// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/explain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "detect_module.h"
#include "model/table.h"
#include "shared/file_io.h"
#include "shared/root_path.h"

namespace tvcards
{

namespace
{

const char out_text[] = "standard output cannot be set aside";
const char err_text[] = "standard error cannot be set aside";
const char null_text[] = "/dev/null cannot be opened";
// What is known when tvdetect's reader fails on a file that passes every
// check made here: it says why (its allocation, a file changed since) only
// on the output set aside.
const char reader_refused[] = "tvdetect's reader did not take it";

// tvdetect's functions report progress on standard output and standard
// error; while they run, both go to /dev/null. Where either cannot be set
// aside first, nothing is redirected and start fails: its words would
// otherwise go into what explain prints, or explain's into /dev/null.
class Silence
{
      public:
	Silence() = default;
	Silence(const Silence &) = delete;
	Silence &operator=(const Silence &) = delete;

	// Sends both to /dev/null until this goes.
	Error start()
	{
		int null = -1, e;

		fflush(stdout);
		fflush(stderr);
		saved_out_ = dup(1);
		saved_err_ = saved_out_ >= 0 ? dup(2) : -1;
		if (saved_err_ >= 0)
			null = open("/dev/null", O_WRONLY | O_CLOEXEC);
		if (null < 0) {
			e = errno;
			const char *what = saved_out_ < 0   ? out_text
					   : saved_err_ < 0 ? err_text
							    : null_text;
			if (saved_out_ >= 0)
				close(saved_out_);
			if (saved_err_ >= 0)
				close(saved_err_);
			saved_out_ = saved_err_ = -1;
			return Error(std::string(what) + ": " + strerror(e));
		}
		dup2(null, 1);
		dup2(null, 2);
		close(null);
		return Error();
	}
	~Silence()
	{
		fflush(stdout);
		fflush(stderr);
		if (saved_out_ >= 0) {
			dup2(saved_out_, 1);
			close(saved_out_);
		}
		if (saved_err_ >= 0) {
			dup2(saved_err_, 2);
			close(saved_err_);
		}
	}

      private:
	int saved_out_ = -1;
	int saved_err_ = -1;
};

// Why a file cannot be read at all, or "" when it can be opened. Opened
// without blocking: a FIFO is not waited on.
std::string open_problem(const std::string &path, bool &missing)
{
	struct stat st;
	int fd;

	missing = false;
	if (root_stat(path, st) != 0) {
		missing = errno == ENOENT;
		return strerror(errno);
	}
	if (S_ISDIR(st.st_mode))
		return strerror(EISDIR);
	if (!S_ISREG(st.st_mode))
		return not_regular_text;
	fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return std::string("cannot be opened: ") + strerror(errno);
	close(fd);
	return "";
}

// The reader READ (read_card_table_fd, read_hw_list_fd) on PATH, opened
// under the root without blocking: -1 when it cannot be opened.
int read_with(int (*read)(int, const char *), const std::string &path)
{
	int fd, ret;

	fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return -1;
	ret = read(fd, root_resolve(path).c_str());
	close(fd);
	return ret;
}

std::string hwconf_problem(const std::string &path)
{
	std::string why;
	struct stat st;
	bool missing;

	why = open_problem(path, missing);
	if (!why.empty())
		return why;
	if (root_stat(path, st) == 0 && st.st_size == 0)
		return "empty";
	return std::string("it opens and is not empty; ") + reader_refused;
}

std::string table_problem(const std::string &path, bool &missing)
{
	std::string why = open_problem(path, missing);
	std::string bytes;
	CardTable table;

	if (!why.empty())
		return why;
	if (Error e = read_whole_file(path, bytes))
		return e.message;
	if (!split_table(bytes, table))
		return "shorter than the 68-byte header (" +
		       std::to_string(bytes.size()) + " bytes)";
	if (table.head.infonum <= 0)
		return "header announces " +
		       std::to_string(table.head.infonum) + " records";
	if (table.records.empty())
		return "holds no complete record";
	return std::string("it reads whole here; ") + reader_refused;
}

// Records in the file beyond the header, which bounds what may be copied
// out of the table reader's list.
size_t records_in_file(const std::string &path)
{
	struct stat st;
	off_t n;

	if (root_stat(path, st) != 0 ||
	    st.st_size < (off_t)sizeof(TVSETFILEHEAD))
		return 0;
	// Counted in off_t and narrowed only where it fits: on i386 a file
	// may hold more records than a size_t counts bytes of.
	n = (st.st_size - (off_t)sizeof(TVSETFILEHEAD)) /
	    (off_t)sizeof(TVSETFILEINFO);
	if ((uintmax_t)n > SIZE_MAX / sizeof(TVSETFILEINFO))
		return SIZE_MAX / sizeof(TVSETFILEINFO);
	return (size_t)n;
}

// The entries and dropped groups of the hardware list at PATH with their
// lines, read once more by the reader's own iterator; an Error of PATH when
// the file cannot be read to its end.
Error walk_hwconf(const std::string &path, HwWalk &walk)
{
	struct stat st;
	HWCONFGROUP g;
	Error err;
	FILE *fp = nullptr;
	int fd, failed;

	// Not blocking: a FIFO put there since is not waited on.
	fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0)
		return errno_error(path, errno);
	const bool stated = fstat(fd, &st) == 0;
	if (stated && S_ISDIR(st.st_mode))
		err = errno_error(path, EISDIR);
	else if (stated && !S_ISREG(st.st_mode))
		err = Error(path, not_regular_text);
	else if (!stated || (fp = fdopen(fd, "r")) == nullptr)
		err = errno_error(path, errno);
	if (err) {
		close(fd);
		return err;
	}
	// Its block is too large for the stack.
	std::unique_ptr<HWCONFREADER> reader(new HWCONFREADER);
	start_hw_conf(reader.get(), fp, 1);
	while (next_hw_conf_group(reader.get(), &g) > 0) {
		if (g.keys == HW_KEY_NUM)
			walk.entries.push_back({ g.line, g.vendor, g.device,
						 g.subvendor, g.subdevice });
		else
			walk.dropped.push_back(
				{ g.line, g.broken_at, hw_conf_key[g.keys] });
	}
	failed = reader->failed;
	fclose(fp);
	if (failed != 0) {
		walk = HwWalk();
		return errno_error(path, failed);
	}
	return Error();
}

bool same_ids(const HwEntry &a, const HWCONFINFO &b)
{
	return a.vendor == b.vendor && a.device == b.device &&
	       a.subvendor == b.subvendor && a.subdevice == b.subdevice;
}

// tvdetect writes the script to a temporary file in rc.d and renames it
// over tv.sh: what is there decides only whether a rename can replace it.
ScriptResult predict_script(const std::string &root, int family)
{
	ScriptResult s;
	std::string dir;
	struct stat st;
	char target[4096];
	ssize_t n;

	s.path = root + start_script;
	dir = s.path.substr(0, s.path.rfind('/'));
	s.text = start_script_text(family);
	s.outcome = ScriptOutcome::cannot_create;
	if (root_stat(dir, st) != 0) {
		s.why = errno == ENOENT ? dir + " does not exist"
					: dir + ": " + strerror(errno);
		return s;
	}
	if (!S_ISDIR(st.st_mode)) {
		s.why = dir + " is not a directory";
		return s;
	}
	if (access(root_resolve(dir).c_str(), W_OK | X_OK) != 0) {
		s.why = dir + ": " + strerror(errno);
		return s;
	}
	if (root_stat(s.path, st, false) != 0) {
		s.outcome = ScriptOutcome::written;
		s.why = "new file";
		return s;
	}
	if (S_ISDIR(st.st_mode)) {
		s.why = s.path + " is a directory";
		return s;
	}
	s.outcome = ScriptOutcome::written;
	if (S_ISLNK(st.st_mode)) {
		n = readlink(root_resolve(s.path, false).c_str(), target,
			     sizeof(target));
		s.why = "replaces the symbolic link there";
		if (n > 0)
			s.why += " to " + std::string(target, (size_t)n);
		s.why += ", not what it points to";
	} else if (S_ISREG(st.st_mode)) {
		s.why = "replaces the " + std::to_string(st.st_size) +
			"-byte script there";
	} else {
		s.why = "replaces what is there, which is not a file";
	}
	return s;
}

} // namespace

const char *table_state_name(TableState state)
{
	switch (state) {
	case TableState::read:
		return "read";
	case TableState::missing:
		return "missing";
	case TableState::refused:
		break;
	}
	return "refused";
}

const char *outcome_name(ScriptOutcome outcome)
{
	return outcome == ScriptOutcome::written ? "written" : "cannot create";
}

std::vector<CardPair> walk_pairs(const std::vector<TVSETFILEINFO> &records,
				 const std::vector<HWCONFINFO> &hw)
{
	std::vector<CardPair> pairs;

	for (size_t r = 0; r < records.size(); r++) {
		for (size_t h = 0; h < hw.size(); h++) {
			enum id_comparison c = compare_ids(&records[r], &hw[h]);
			if (c == IDS_APART)
				continue;
			pairs.push_back({ r, h, c != IDS_TWO_EQUAL,
					  c != IDS_FOUR_DIFFER });
		}
	}
	return pairs;
}

Error read_family(const std::string &root, int i,
		  const std::vector<HWCONFINFO> &hw, FamilyResult &f)
{
	int got;

	f = FamilyResult();
	f.index = i;
	f.table = root + infile[i];
	f.driver = tv_families[i].driver;
	{
		Silence quiet;
		if (Error e = quiet.start())
			return e;
		got = read_with(read_card_table_fd, f.table);
		if (got > 0 && g_file_info != NULL) {
			size_t n = (size_t)g_file_info_num;
			if (n > records_in_file(f.table))
				n = records_in_file(f.table);
			f.records.assign(g_file_info, g_file_info + n);
			f.header_count = g_file_head.infonum;
		}
		f.matched = !hw.empty() && match() > 0;
	}
	if (got > 0) {
		f.state = TableState::read;
	} else {
		bool missing;
		f.why = table_problem(f.table, missing);
		f.state = missing ? TableState::missing : TableState::refused;
	}
	f.pairs = walk_pairs(f.records, hw);
	return Error();
}

Error explain(const std::string &root_dir, Explanation &e)
{
	std::string root = root_dir;

	e = Explanation();
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	e.root = root;
	if (root == "/")
		root.clear();
	// Opened once for the command by its --root; a caller of its own gets
	// its root opened here.
	if (root_prefix() != root)
		set_root(root);
	e.hwconf = root + TVDETECT_HWCONF;

	{
		Silence quiet;
		if (Error err = quiet.start())
			return err;
		e.hw_read = read_with(read_hw_list_fd, e.hwconf) > 0;
	}
	if (!e.hw_read) {
		e.hw_why = hwconf_problem(e.hwconf);
		e.status = 0;
		return Error();
	}
	e.hw.assign(g_hw_info, g_hw_info + g_hw_info_num);
	if (Error err = walk_hwconf(e.hwconf, e.walk))
		e.hw_lines_error = err.message;
	e.lines_known = e.walk.entries.size() == e.hw.size();
	for (size_t i = 0; e.lines_known && i < e.hw.size(); i++)
		e.lines_known = same_ids(e.walk.entries[i], e.hw[i]);

	for (int i = 0; i < INFILE_NUM; i++) {
		FamilyResult f;
		if (Error err = read_family(root, i, e.hw, f)) {
			release_lists();
			return err;
		}
		f.tried = e.picked < 0;
		if (f.matched && e.picked < 0)
			e.picked = i;
		e.families.push_back(f);
	}
	release_lists();

	e.status = 1;
	if (e.picked >= 0)
		e.script = predict_script(root, e.picked);
	return Error();
}

} // namespace tvcards
