// SPDX-License-Identifier: GPL-2.0-or-later
#include "table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char input_limit_text[] = "larger than 16 MiB";

CardTable empty_table()
{
	CardTable table;
	memset(&table.head, 0, sizeof(table.head));
	return table;
}

bool split_table(const std::string &bytes, CardTable &table)
{
	size_t off = sizeof(TVSETFILEHEAD);
	TVSETFILEINFO rec;

	if (bytes.size() < off)
		return false;
	// A failed split returns before this, so it leaves the caller's table untouched.
	table = empty_table();
	memcpy(&table.head, bytes.data(), sizeof(table.head));
	// off never passes the size, so the subtraction cannot wrap. Two records and 5 more bytes give
	// two entries and a trailing of 5.
	for (; bytes.size() - off >= sizeof(rec); off += sizeof(rec)) {
		memcpy(&rec, bytes.data() + off, sizeof(rec));
		table.records.push_back(rec);
	}
	table.trailing = bytes.substr(off);
	return true;
}

std::string join_table(const CardTable &table)
{
	// The header goes out as it stands; nothing is counted anew from the records.
	std::string bytes(reinterpret_cast<const char *>(&table.head),
			  sizeof(table.head));
	for (const TVSETFILEINFO &rec : table.records)
		bytes.append(reinterpret_cast<const char *>(&rec), sizeof(rec));
	return bytes + table.trailing;
}

// Appends what FD holds to BYTES, up to one byte past the limit.
static bool read_fd(int fd, std::string &bytes, std::string &err)
{
	char buf[65536];
	ssize_t n;

	for (;;) {
		n = read(fd, buf, sizeof(buf));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			err = strerror(errno);
			return false;
		}
		if (n == 0)
			return true;
		bytes.append(buf, (size_t)n);
		if (bytes.size() > input_limit) {
			err = input_limit_text;
			return false;
		}
	}
}

bool read_whole_file(const std::string &path, std::string &bytes,
		     std::string &err)
{
	struct stat st;
	bool ok = false;
	int fd = 0;

	bytes.clear();
	// Not blocking: a FIFO is refused at once instead of waiting for a
	// writer.
	if (path != "-")
		fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0) {
		err = strerror(errno);
		return false;
	}
	if (fstat(fd, &st) != 0) {
		err = strerror(errno);
	} else if (S_ISDIR(st.st_mode)) {
		err = strerror(EISDIR);
	} else if (path != "-" && !S_ISREG(st.st_mode)) {
		err = "not a regular file";
	} else if (S_ISREG(st.st_mode) && st.st_size > (off_t)input_limit) {
		err = input_limit_text;
	} else {
		if (S_ISREG(st.st_mode))
			bytes.reserve((size_t)st.st_size + 1);
		ok = read_fd(fd, bytes, err);
	}
	if (fd != 0)
		close(fd);
	if (!ok)
		std::string().swap(bytes);
	return ok;
}

static std::string dir_of(const std::string &path)
{
	size_t slash = path.rfind('/');

	if (slash == std::string::npos)
		return ".";
	if (slash == 0)
		return "/";
	return path.substr(0, slash);
}

// What may allocate, and so throw, is done before the temporary file is
// made or after it is gone, so that no failure leaves one behind.
bool write_temp_file(const std::string &path, const std::string &bytes,
		     std::string &tmp, std::string &err)
{
	std::string pattern = dir_of(path) + "/.tvcards.XXXXXX";
	std::vector<char> name(pattern.begin(), pattern.end());
	size_t done = 0;
	ssize_t n;
	int fd, e;

	name.push_back('\0');
	tmp.clear();
	tmp.reserve(name.size());
	fd = mkstemp(name.data());
	if (fd < 0) {
		// The file named is never opened: say what did fail.
		err = "no temporary file can be made in " + dir_of(path) +
		      ": " + strerror(errno);
		return false;
	}
	while (done < bytes.size()) {
		n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		done += (size_t)n;
	}
	// Synced before the rename, so that a crash leaves the old file or
	// the whole new one, never an empty one under the old name.
	if (done != bytes.size() || fchmod(fd, 0644) != 0 || fsync(fd) != 0) {
		e = errno;
		goto fail;
	}
	if (close(fd) != 0) {
		fd = -1;
		e = errno;
		goto fail;
	}
	tmp.assign(name.data());
	return true;
fail:
	if (fd >= 0)
		close(fd);
	unlink(name.data());
	err = strerror(e);
	return false;
}

bool rename_temp_file(std::string &tmp, const std::string &path,
		      std::string &err)
{
	int e;

	if (rename(tmp.c_str(), path.c_str()) != 0) {
		e = errno;
		unlink(tmp.c_str());
		tmp.clear();
		err = strerror(e);
		return false;
	}
	tmp.clear();
	return true;
}

void remove_temp_file(std::string &tmp)
{
	if (!tmp.empty())
		unlink(tmp.c_str());
	tmp.clear();
}

bool sync_dir_of(const std::string &path, std::string &err)
{
	std::string dir = dir_of(path);
	int fd, e = 0;

	fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0 || fsync(fd) != 0)
		e = errno;
	if (fd >= 0)
		close(fd);
	if (e == 0)
		return true;
	err = "replaced, but " + dir + " cannot be synced: " + strerror(e);
	return false;
}

bool replace_file(const std::string &path, const std::string &bytes,
		  std::string &err)
{
	std::string tmp;

	return write_temp_file(path, bytes, tmp, err) &&
	       rename_temp_file(tmp, path, err) && sync_dir_of(path, err);
}

// The old bytes go to temporary files beside the new ones before anything
// is renamed, so that putting a file back is one rename that needs no room.
// Every byte is the caller's, made before the first temporary file.
bool replace_files(const std::vector<FileChange> &set, size_t &failed,
		   std::string &err)
{
	std::vector<std::string> temps(set.size()), backs(set.size());
	std::string why;
	size_t i, renamed = 0;
	bool ok = true;

	why.reserve(128);
	for (i = 0; i < set.size() && ok; i++) {
		failed = i;
		ok = write_temp_file(set[i].path, set[i].bytes, temps[i],
				     err) &&
		     (!set[i].known || !set[i].existed ||
		      write_temp_file(set[i].path, set[i].old, backs[i], err));
	}
	while (ok && renamed < set.size()) {
		failed = renamed;
		ok = rename_temp_file(temps[renamed], set[renamed].path, err);
		if (ok)
			renamed++;
	}
	for (i = 0; !ok && i < renamed; i++) {
		if (set[i].known && set[i].existed)
			rename_temp_file(backs[i], set[i].path, why);
		else if (set[i].known)
			unlink(set[i].path.c_str());
	}
	for (i = 0; i < set.size(); i++) {
		remove_temp_file(temps[i]);
		remove_temp_file(backs[i]);
	}
	// One directory holds the set: one sync makes the renames last.
	if (ok && !set.empty() && !sync_dir_of(set[0].path, err)) {
		failed = 0;
		ok = false;
	}
	return ok;
}

std::string hex_id(int32_t id)
{
	char buf[16];

	snprintf(buf, sizeof(buf), "%04x", (unsigned)id);
	return buf;
}

int hex_value(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

static std::string sub_id(int32_t id)
{
	return id == 0 ? "*" : hex_id(id);
}

std::string ids_text(int32_t vendor, int32_t device, int32_t subvendor,
		     int32_t subdevice)
{
	std::string ids = hex_id(vendor) + ":" + hex_id(device) + " ";

	if (subvendor == 0 && subdevice == 0)
		return ids + "*";
	return ids + sub_id(subvendor) + ":" + sub_id(subdevice);
}

std::string field_text(const char *field, size_t width)
{
	return std::string(field, strnlen(field, width));
}
