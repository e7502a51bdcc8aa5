// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/kmsg.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/ids.h"
#include "shared/text.h"

namespace tvcards
{

namespace
{

// The kernel's \xNN escapes undone; any other backslash is kept.
std::string unescape(const std::string &s)
{
	std::string out;

	for (size_t i = 0; i < s.size(); i++) {
		int hi = -1, lo = -1;
		if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
			hi = xdigit_value(s[i + 2]);
			lo = xdigit_value(s[i + 3]);
		}
		if (hi < 0 || lo < 0) {
			out += s[i];
			continue;
		}
		out += (char)(hi * 16 + lo);
		i += 3;
	}
	return out;
}

// "6,1234,5678,-;" and the message after it.
bool parse_head(const std::string &line, KmsgRecord &r)
{
	size_t semi = line.find(';');
	unsigned long long f[3];
	const char *p = line.c_str();
	char *end;

	if (semi == std::string::npos)
		return false;
	for (unsigned long long &v : f) {
		if (*p < '0' || *p > '9')
			return false;
		errno = 0;
		v = strtoull(p, &end, 10);
		if (errno != 0 || (*end != ',' && *end != ';'))
			return false;
		p = end + 1;
		if ((size_t)(p - line.c_str()) > semi + 1)
			return false;
	}
	r.level = (int)(f[0] & 7);
	r.facility = (int)std::min(f[0] >> 3, 1ULL << 20);
	r.seq = f[1];
	r.usec = f[2];
	r.message = unescape(line.substr(semi + 1));
	return true;
}

} // namespace

std::vector<KmsgRecord> parse_kmsg(const std::string &text)
{
	std::vector<KmsgRecord> out;
	LineSplitter split(text);
	std::string line;
	bool in_record = false;

	while (split.next(line)) {
		if (!line.empty() && line[0] == ' ') {
			if (in_record && line.rfind(" DEVICE=", 0) == 0)
				out.back().device = unescape(line.substr(8));
			continue;
		}
		KmsgRecord r;
		in_record = parse_head(line, r) && r.facility == 0;
		if (in_record)
			out.push_back(std::move(r));
	}
	return out;
}

KmsgRead read_kmsg(const std::string &path, bool plain)
{
	KmsgRead k;
	std::string text;
	struct stat st;
	char buf[16384];
	int fd;

	k.path = path;
	// Never wait on the log: a live one ends at EAGAIN, and a file in
	// another root must be a regular one, not a pipe or a device.
	fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0) {
		k.error = strerror(errno);
		k.root_can_tell = errno == EPERM || errno == EACCES;
		return k;
	}
	if (plain && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
		k.error = "not a regular file";
		close(fd);
		return k;
	}
	for (;;) {
		ssize_t n = read(fd, buf, sizeof(buf));
		if (n > 0) {
			text.append(buf, (size_t)n);
			// A live record that ends without its line feed.
			if (!plain && buf[n - 1] != '\n')
				text += '\n';
			continue;
		}
		if (n == 0 || errno == EAGAIN)
			break;
		// Records overwritten while we read: the next one follows.
		if (errno == EPIPE || errno == EINTR)
			continue;
		k.error = strerror(errno);
		k.root_can_tell = errno == EPERM || errno == EACCES;
		break;
	}
	close(fd);
	k.records = parse_kmsg(text);
	return k;
}

} // namespace tvcards
