#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck disable=SC2154 # the facts, set by tests/support/facts.sh
# bench/status-cards.sh TVCARDS [CARDS]: times tvcards status on a system
# of CARDS TV cards (default 1000, each bound to saa7134) with three
# installed kernels whose alias lists are of a real kernel's size, the
# tables made from them by tvcards update and the real pci.ids; prints the
# median wall time of five runs of the text and of the JSON (target: at
# most 1 s). Reads and writes only a temporary directory.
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

python3 - "$root" "$cards" "$top/data/modules.alias" <<'PY'
import os, sys
root, cards, shipped = sys.argv[1], int(sys.argv[2]), sys.argv[3]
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
found=$("$tvcards" status --root "$root" --pci-ids "$pci_ids" --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["cards"]))' || true)
[ "$found" = "$cards" ] || { echo "status-cards.sh: status found $found cards of $cards" >&2; exit 1; }
echo "tvcards status, $cards cards, three alias lists of 28000 lines: text $(median) s, json $(median --json) s (target: at most 1 s)"
