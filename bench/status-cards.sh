#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# bench/status-cards.sh TVCARDS [CARDS]: times tvcards status on a system
# of CARDS TV cards (default 1000, each bound to saa7134) with three
# installed kernels whose alias lists are of a real kernel's size, the
# tables made from them by tvcards update and the real pci.ids, and a
# kernel log of the size of Debian's default buffer (CONFIG_LOG_BUF_SHIFT
# 17: about 1,800 records, 167 KB) that holds the last cards' probes and
# the real saa7134's list of its boards; prints the median wall time of
# five runs of the text, the JSON and the metrics, and fails where one
# takes more than 1 s. Reads and writes only a temporary directory.
set -euo pipefail
# shellcheck disable=SC2034 # read by tests/support/facts.sh
facts_top=$(dirname "$0")/..
# shellcheck source=tests/support/facts.sh
. "$facts_top/tests/support/facts.sh"
tvcards=$1
cards=${2:-1000}
pci_ids=/usr/share/misc/pci.ids
top=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

python3 - "$root" "$cards" "$top/data/modules.alias" "$top/tests/tvcards/board/saa7134-standin.kmsg" <<'PY'
import os, sys
root, cards, shipped, standin = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
sysfs = root + "/sys"
os.makedirs(sysfs + "/bus/pci/devices")
os.makedirs(sysfs + "/bus/pci/drivers/saa7134")
os.makedirs(sysfs + "/module/saa7134")
def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())
for n in range(cards):
    # 256 functions a domain, on bus 0 of each.
    dom, dev, fn = n // 256, (n // 8) % 32, n % 8
    addr = "%04x:00:%02x.%x" % (dom, dev, fn)
    rel = "devices/pci%04x:00/%s" % (dom, addr)
    d = sysfs + "/" + rel
    sub = 0x4800 + n
    cfg = bytearray(256)
    cfg[0:4] = bytes([0x31, 0x11, 0x33, 0x71])
    cfg[0x08:0x0c] = bytes([1, 0, 0x80, 0x04])
    cfg[0x2c:0x30] = bytes([0x43, 0x10, sub & 0xff, sub >> 8])
    for name, value in (("vendor", "0x1131"), ("device", "0x7133"),
                        ("subsystem_vendor", "0x1043"),
                        ("subsystem_device", "0x%04x" % sub),
                        ("class", "0x048000"), ("revision", "0x01"), ("irq", "11")):
        put(d + "/" + name, value + "\n")
    put(d + "/config", bytes(cfg))
    put(d + "/resource", "0x00000000fd000000 0x00000000fd000fff 0x0000000000040200\n" +
        "0x0000000000000000 0x0000000000000000 0x0000000000000000\n" * 6)
    os.symlink("../../../bus/pci", d + "/subsystem")
    os.symlink("../../../" + rel, sysfs + "/bus/pci/devices/" + addr)
    os.symlink("../../../bus/pci/drivers/saa7134", d + "/driver")
# A real kernel's alias list holds about 28,000 lines, nearly all of them
# other drivers'.
with open(shipped) as f:
    tv = [l for l in f if l.startswith("alias ")]
other = ["alias pci:v0000%04Xd0000%04Xsv*sd*bc*sc*i* driver%d\n" % (0x8000 + i % 97, i, i % 500)
         for i in range(28000 - len(tv))]
for k in ("6.1.0-1-686", "6.1.0-2-686", "6.1.0-3-686"):
    put(root + "/lib/modules/%s/modules.alias" % k, "".join(other[:14000] + tv + other[14000:]))
    put(root + "/lib/modules/%s/modules.order" % k, "")
put(root + "/proc/sys/kernel/osrelease", "6.1.0-3-686\n")
# The log: the boot's other drivers, the last cards' probes, and the last
# card's unknown board with the list the real driver printed.
def addr(n):
    return "%04x:00:%02x.%x" % (n // 256, (n // 8) % 32, n % 8)
recs = []
def rec(level, text, device=None):
    r = "%d,%d,%d,-;%s\n" % (level, len(recs) + 1, 1000 * len(recs), text)
    if device:
        r += " SUBSYSTEM=pci\n DEVICE=+pci:%s\n" % device
    recs.append(r)
n = 0
while len(recs) < 600:
    a = "0000:%02x:%02x.%x" % (n // 256 % 256, n // 8 % 32, n % 8)
    rec(6, "pci %s: [8086:%04x] type 00 class 0x0c0330 PCIe Endpoint" % (a, n % 65536), a)
    rec(6, "pci %s: BAR 0 [mem 0xfe%05x000-0xfe%05xfff 64bit]: assigned" % (a, n, n), a)
    rec(4, "usb 1-%d: new high-speed USB device number %d using xhci_hcd" % (n % 12, n % 128))
    n += 1
last = cards - 1
for k in range(max(0, cards - 250), last):
    rec(6, "saa7134: saa7134[%d]: found at %s, rev: 1, irq: 11, latency: 0, mmio: 0xfd000000" % (k, addr(k)))
    rec(6, "saa7134: saa7134[%d]: subsystem: 1043:%04x, board: ASUSTeK TV-FM 7133 [card=25,insmod option]" % (k, 0x4800 + k))
rec(6, "saa7134: saa7134[%d]: found at %s, rev: 1, irq: 11, latency: 0, mmio: 0xfd000000" % (last, addr(last)))
for line in open(standin):
    if " -> " in line or "<rant>" in line:
        head, msg = line.split(";", 1)
        recs.append("%s,%d,%d,-;%s" % (head.split(",")[0], len(recs) + 1, 1000 * len(recs), msg))
rec(6, "saa7134: saa7134[%d]: subsystem: 1043:%04x, board: UNKNOWN/GENERIC [card=0,autodetected]" % (last, 0x4800 + last))
# What systemd writes to the log has a facility of its own (daemon).
while len(recs) < 1800:
    recs.append("30,%d,%d,-;systemd[1]: Started prog%d.service - Program %d.\n" % (len(recs) + 1, 1000 * len(recs), len(recs), len(recs)))
put(root + "/dev/kmsg", "".join(recs))
for d in ("etc/recovery", "etc/sysconfig", "etc/rc.d", "dev"):
    os.makedirs(root + "/" + d, exist_ok=True)
PY
"$tvcards" update --root "$root" --pci-ids "$pci_ids" >/dev/null
"$tvcards" hwconf --sysfs "$root/sys" -o "$root${tvdetect_hwconf}" >/dev/null

median() {
	local t times=()
	for _ in 1 2 3 4 5; do
		t=$( { TIMEFORMAT=%R; time "$tvcards" status --root "$root" --pci-ids "$pci_ids" "$@" >/dev/null || [ $? -le 4 ]; } 2>&1)
		times+=("$t")
	done
	printf '%s\n' "${times[@]}" | sort -n | sed -n 3p
}
# The log is of the real size, and status reads the last card's board in
# it.
log_bytes=$(stat -c %s "$root/dev/kmsg")
log_records=$(grep -c '^[0-9]' "$root/dev/kmsg")
if [ "$log_records" -lt 1700 ] || [ "$log_records" -gt 1900 ] || [ "$log_bytes" -lt 150000 ] || [ "$log_bytes" -gt 180000 ]; then
	echo "status-cards.sh: the kernel log is $log_records records, $log_bytes bytes: not the real size" >&2
	exit 1
fi
found=$("$tvcards" status --root "$root" --pci-ids "$pci_ids" --json | python3 -c '
import json, sys
cards = json.load(sys.stdin)["cards"]
board = [l for l in cards[-1]["links"] if l["link"] == "board"][0]
print(len(cards), board["state"], board["listed_boards"])' || true)
[ "$found" = "$cards broken 198" ] || { echo "status-cards.sh: status found (cards, last board, its list) $found, not $cards broken 198" >&2; exit 1; }
text=$(median) json=$(median --json) prom=$(median --prometheus)
echo "tvcards status, $cards cards, three alias lists of 28000 lines, a kernel log of $log_records records ($log_bytes bytes): text $text s, json $json s, metrics $prom s (target: at most 1 s)"
for t in "$text" "$json" "$prom"; do
	awk -v t="$t" 'BEGIN { exit !(t <= 1) }' || { echo "status-cards.sh: over the target of 1 s" >&2; exit 1; }
done
