#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""complete_in_bash.py COMPLETION LINE...: types each LINE into an
interactive bash on a pseudo-terminal that has sourced COMPLETION, asks
readline for all its completions (insert-completions, as M-* does), and
prints the line they make, one a line: bash itself splits the words (at
COMP_WORDBREAKS' "=" too) and quotes what it inserts. Exits 77 where no
pseudo-terminal can be had."""
import os
import pty
import re
import select
import sys
import time

MARK = b"@@tvcards@@"


class Terminal:
    """What bash writes to the pseudo-terminal FD, taken in order."""

    def __init__(self, fd):
        self.fd = fd
        self.got = b""

    def take(self, pattern, timeout=10):
        """Reads until PATTERN matches what is not yet taken; gives its first
        group and takes what it read up to the match's end."""
        end = time.monotonic() + timeout
        while True:
            m = re.search(pattern, self.got, re.S)
            if m:
                self.got = self.got[m.end():]
                return m.group(1)
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise SystemExit("bash did not answer; it said: %r" % self.got)
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise SystemExit("bash ended; it said: %r" % self.got)
            self.got += chunk


def main():
    completion, lines = sys.argv[1], sys.argv[2:]
    try:
        pid, fd = pty.fork()
    except OSError as e:
        print("no pseudo-terminal: %s" % e)
        return 77
    if pid == 0:
        env = dict(os.environ, TERM="dumb", PS1="$ ", INPUTRC="/dev/null",
                   HISTFILE="/dev/null")
        os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], env)
    setup = (
        "bind 'set bell-style none'; bind 'set completion-query-items 0'\n"
        "bind '\"\\C-x\\C-i\": insert-completions'\n"
        # The mark spelt so that the echo of what is typed never holds it.
        "bind -x '\"\\C-x\\C-l\": printf \"\\n%s%s%s\\n\" @@tv\"\"cards@@ "
        "\"$READLINE_LINE\" @@tv\"\"cards@@'\n"
        ". '" + completion.replace("'", "'\\''") + "'; echo @@tv\"\"cards@@ready\n")
    os.write(fd, setup.encode())
    term = Terminal(fd)
    term.take(re.escape(MARK) + b"(ready)")
    for line in lines:
        os.write(fd, line.encode() + b"\x18\x09\x18\x0c")
        got = term.take(re.escape(MARK) + b"(.*?)" + re.escape(MARK) + b"\r?\n")
        print(got.decode(errors="backslashreplace"))
        # The line typed is wiped for the next.
        os.write(fd, b"\x15")
    os.write(fd, b"exit\n")
    os.waitpid(pid, 0)
    return 0


sys.exit(main())
