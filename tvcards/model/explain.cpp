// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/explain.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detect_module.h"
#include "shared/file_io.h"
#include "shared/root_path.h"

namespace tvcards
{

namespace
{

// What is known when tvdetect's reader fails on a file that passes every
// check made here and says nothing of why.
const char reader_refused[] = "tvdetect's reader did not take it";

// What the readers reported while they read, as values.
struct DetectEvents {
	HwWalk walk;
	int hw_error = 0; // the read error that ended the hardware list
	bool hw_no_memory = false;
	int refusal = -1; // the card table's, a tv_table_refusal
	int refusal_error = 0;
};

void keep_event(void *data, const TVEVENT *ev)
{
	DetectEvents &d = *static_cast<DetectEvents *>(data);
	const HWCONFGROUP *g = ev->group;

	switch (ev->kind) {
	case TV_HW_ENTRY:
		d.walk.entries.push_back({ g->line, g->vendor, g->device,
					   g->subvendor, g->subdevice });
		break;
	case TV_HW_DROPPED:
		d.walk.dropped.push_back(
			{ g->line, g->broken_at, hw_conf_key[g->keys] });
		break;
	case TV_HW_NO_MEMORY:
		d.hw_no_memory = true;
		break;
	case TV_HW_READ:
		d.hw_error = ev->error;
		break;
	case TV_TABLE_REFUSED:
		d.refusal = ev->value;
		d.refusal_error = ev->error;
		break;
	default:
		break;
	}
}

// The readers report into D while this lasts, each group with its line.
class Listen
{
      public:
	explicit Listen(DetectEvents &d) : saved_(g_report)
	{
		g_report = { keep_event, &d, 1 };
	}
	Listen(const Listen &) = delete;
	Listen &operator=(const Listen &) = delete;
	~Listen()
	{
		g_report = saved_;
	}

      private:
	TVREPORT saved_;
};

// PATH opened under the root without blocking (a FIFO is not waited on),
// with its status in ST; -1 with WHY (and MISSING) when it cannot be read
// at all. A directory opens when DIRS: tvdetect's hardware list reader
// takes one, as a list that holds no entry.
int open_input(const std::string &path, struct stat &st, std::string &why,
	       bool &missing, bool dirs = false)
{
	int fd;

	missing = false;
	if (root_stat(path, st) != 0) {
		missing = errno == ENOENT;
		why = strerror(errno);
		return -1;
	}
	if (S_ISDIR(st.st_mode) && !dirs) {
		why = strerror(EISDIR);
		return -1;
	}
	if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
		why = not_regular_text;
		return -1;
	}
	fd = root_open(path, O_RDONLY | O_NONBLOCK);
	if (fd < 0) {
		why = std::string("cannot be opened: ") + strerror(errno);
		return -1;
	}
	// A file put in its place since it was looked at is read as it is.
	if (fstat(fd, &st) != 0) {
		why = strerror(errno);
		close(fd);
		return -1;
	}
	return fd;
}

// Why the table reader refused the table that D's events are of, ST the
// file's status as it was read.
std::string refusal_text(const DetectEvents &d, const struct stat &st)
{
	switch (d.refusal) {
	case TV_TABLE_SHORT_HEADER:
		return "shorter than the " +
		       std::to_string(sizeof(TVSETFILEHEAD)) +
		       "-byte header (" + std::to_string(st.st_size) +
		       " bytes)";
	case TV_TABLE_NO_COUNT:
		return "header announces " +
		       std::to_string(g_file_head.infonum) + " records";
	case TV_TABLE_NO_RECORD:
		return "holds no complete record";
	case TV_TABLE_NO_MEMORY:
		return "no memory for its records";
	case TV_TABLE_READ_FAILED:
	case TV_TABLE_CANNOT_OPEN:
		if (d.refusal_error != 0)
			return strerror(d.refusal_error);
		break;
	default:
		break;
	}
	return reader_refused;
}

// The hardware list at PATH, read once by tvdetect's reader into E; its
// first line is taken from the same open file first, for the mark of
// tvcards hwconf. True when the reader took it.
bool read_hw_list(const std::string &path, Explanation &e)
{
	DetectEvents d;
	struct stat st;
	bool missing;
	FILE *fp;
	int fd;

	fd = open_input(path, st, e.hw_why, missing, true);
	if (fd < 0)
		return false;
	fp = fdopen(fd, "r");
	if (fp == nullptr) {
		e.hw_why = strerror(errno);
		close(fd);
		return false;
	}
	// A line longer than this is no mark; only its start is kept.
	int c = 0;
	while (e.hw_first_line.size() < 256 && (c = getc(fp)) != EOF &&
	       c != '\n')
		e.hw_first_line.push_back((char)c);
	int got = -1;
	if (fseek(fp, 0, SEEK_SET) != 0) {
		e.hw_why = strerror(errno);
	} else {
		Listen listen(d);
		got = read_hw_conf(fp, st.st_size > INT_MAX ? INT_MAX
							    : (int)st.st_size);
	}
	fclose(fp);
	if (got <= 0) {
		if (e.hw_why.empty())
			e.hw_why = st.st_size == 0 ? "empty"
				   : d.hw_no_memory
					   ? "no memory for its entries"
					   : reader_refused;
		return false;
	}
	e.hw.assign(g_hw_info, g_hw_info + g_hw_info_num);
	e.walk = std::move(d.walk);
	if (d.hw_error != 0)
		e.hw_lines_error = strerror(d.hw_error);
	return true;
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
	DetectEvents d;
	struct stat st;
	bool missing;
	int fd, got = -1;

	f = FamilyResult();
	f.index = i;
	f.table = root + infile[i];
	f.driver = tv_families[i].driver;
	fd = open_input(f.table, st, f.why, missing);
	if (fd >= 0 && st.st_size > (off_t)input_limit) {
		// Not one that tvcards made or would keep: read as tvdetect
		// reads it, its bytes not kept.
		Listen listen(d);
		got = read_card_table_fd(fd);
	} else if (fd >= 0) {
		// Read once: the table reader takes its bytes from here, and
		// they stay for what else is asked of the file (update's seal).
		Error err = read_fd(fd, f.table, f.bytes);
		close(fd);
		FILE *fp = err ? nullptr
			       : fmemopen(&f.bytes[0], f.bytes.size(), "r");
		if (fp != nullptr) {
			Listen listen(d);
			got = read_set_file(fp, (int64_t)f.bytes.size());
			fclose(fp);
		} else {
			release_card_list();
			d.refusal = TV_TABLE_READ_FAILED;
			d.refusal_error = err ? 0 : errno;
			f.why = err.message;
		}
		if (err)
			std::string().swap(f.bytes);
	}
	if (got > 0) {
		f.state = TableState::read;
		f.head = g_file_head;
		f.header_count = g_file_head.infonum;
		f.records.assign(g_file_info, g_file_info + g_file_info_num);
	} else {
		f.state = missing ? TableState::missing : TableState::refused;
		if (fd >= 0 && f.why.empty())
			f.why = refusal_text(d, st);
	}
	f.matched = !hw.empty() && match() > 0;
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
	if (root_prefix() != root && !set_root(root))
		return errno_error(root_dir, errno);
	e.hwconf = root + TVDETECT_HWCONF;

	e.hw_read = read_hw_list(e.hwconf, e);
	if (!e.hw_read) {
		e.status = 0;
		return Error();
	}
	// The entries and their lines come from the same read.
	e.lines_known = e.walk.entries.size() == e.hw.size();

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
