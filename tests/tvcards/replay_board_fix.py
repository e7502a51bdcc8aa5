#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
# replay_board_fix.py TVCARDS DEPENDS KMSG_DIR WORK: the board fixes (and
# the sound link's for a Bt878 that snd-bt87x does not know) that
# tvcards status prints, pasted into a system whose modules are the real
# kernel's. DEPENDS holds one line a module, "NAME: DEP,DEP" as the
# modules' own depends fields give them (modinfo -F depends). For each
# card below, status runs on a root whose /sys/module and modules.dep are
# those modules loaded, and each of the fix's commands runs as the system
# would run it: rmmod refuses a module that a loaded module depends on,
# modprobe -a loads a module with what it depends on, anything else goes
# to bash with the system's paths under the root. The fix must leave the
# same modules loaded, the card's driver and the module of the card=
# option removed and loaded again, and the option set at the card's own
# entry with every other card's kept. Prints the status and each step;
# exits 1 on a failure.
import json
import os
import re
import shlex
import subprocess
import sys

tvcards, depends_file, kmsg_dir, work = sys.argv[1:5]
shipped_aliases = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/modules.alias")
release = "6.1.0-replay"
pci_ids = "/usr/share/misc/pci.ids"
failed = []


def norm(m):
    return m.replace("-", "_")


deps = {}
for line in open(depends_file):
    name, _, d = line.rstrip("\n").partition(":")
    deps[norm(name.strip())] = [norm(x) for x in d.strip().split(",") if x]


def closure(mods):
    out, todo = set(), list(mods)
    while todo:
        m = todo.pop()
        if m in out:
            continue
        out.add(m)
        todo += deps.get(m, [])
    return out


def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def lay_out(root, cards, driver, loaded, param, card_values, log):
    sysfs = root + "/sys"
    os.makedirs(sysfs + "/bus/pci/drivers/" + driver, exist_ok=True)
    os.makedirs(sysfs + "/bus/pci/devices", exist_ok=True)
    for n, (addr, ids) in enumerate(cards):
        rel = "devices/pci0000:00/" + addr
        d = sysfs + "/" + rel
        v, dv, sv, sd = ids
        cfg = bytearray(256)
        cfg[0:4] = bytes([v & 0xff, v >> 8, dv & 0xff, dv >> 8])
        cfg[0x08:0x0c] = bytes([1, 0, 0x80, 0x04])
        cfg[0x2c:0x30] = bytes([sv & 0xff, sv >> 8, sd & 0xff, sd >> 8])
        for name, value in (("vendor", v), ("device", dv),
                            ("subsystem_vendor", sv), ("subsystem_device", sd)):
            put(d + "/" + name, "0x%04x\n" % value)
        put(d + "/class", "0x048000\n")
        put(d + "/revision", "0x01\n")
        put(d + "/irq", "11\n")
        put(d + "/config", bytes(cfg))
        put(d + "/resource", "0x00000000fd000000 0x00000000fd000fff 0x0000000000040200\n" +
            "0x0000000000000000 0x0000000000000000 0x0000000000000000\n" * 6)
        os.symlink("../../../bus/pci", d + "/subsystem")
        os.symlink("../../../" + rel, sysfs + "/bus/pci/devices/" + addr)
        os.symlink("../../../bus/pci/drivers/" + driver, d + "/driver")
        # The driver's device nodes, as udev makes them.
        put(d + "/video4linux/video%d/dev" % n, "81:%d\n" % n)
        os.makedirs(root + "/dev", exist_ok=True)
        os.mknod(root + "/dev/video%d" % n, 0o20660, os.makedev(81, n))
        os.chown(root + "/dev/video%d" % n, 0, 44)
        os.chmod(root + "/dev/video%d" % n, 0o660)
    write_modules(root, loaded)
    put(sysfs + "/module/%s/parameters/card" % param, card_values + "\n")
    put(root + "/proc/sys/kernel/osrelease", release + "\n")
    put(root + "/dev/kmsg", log)
    os.makedirs(root + "/etc/modprobe.d", exist_ok=True)
    put(root + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n")
    put(root + "/etc/group", "root:x:0:\nvideo:x:44:\n")
    # The rest of the chain as a working system has it: the kernel's
    # aliases, the tables and the hardware list made from them, and the
    # start script tvdetect writes.
    put(root + "/lib/modules/%s/modules.alias" % release, open(shipped_aliases).read())
    put(root + "/lib/modules/%s/modules.order" % release, "")
    for d in ("etc/recovery", "etc/sysconfig", "etc/rc.d"):
        os.makedirs(root + "/" + d, exist_ok=True)
    subprocess.run([tvcards, "update", "--root", root, "--pci-ids", pci_ids], check=True,
                   capture_output=True)
    # Where they go, as status names them.
    links = json.loads(status(root, "--json").stdout)["cards"][0]["links"]
    subprocess.run([tvcards, "hwconf", "--sysfs", root + "/sys", "-o", links[1]["path"]],
                   check=True, capture_output=True)
    links = json.loads(status(root, "--json").stdout)["cards"][0]["links"]
    put(links[3]["path"], links[3]["text_now"])


# /sys/module as the kernel keeps it for LOADED, and modules.dep as depmod
# writes it (every module a module needs, transitively).
def write_modules(root, loaded):
    sysmod = root + "/sys/module"
    for m in os.listdir(sysmod) if os.path.isdir(sysmod) else []:
        if m not in loaded and os.path.exists(sysmod + "/" + m + "/refcnt"):
            os.unlink(sysmod + "/" + m + "/refcnt")
            holders = sysmod + "/" + m + "/holders"
            for h in os.listdir(holders) if os.path.isdir(holders) else []:
                os.unlink(holders + "/" + h)
    for m in loaded:
        put(sysmod + "/%s/refcnt" % m, "1\n")
        os.makedirs(sysmod + "/%s/holders" % m, exist_ok=True)
        for h in loaded:
            if m in deps.get(h, []):
                put(sysmod + "/%s/holders/%s" % (m, h), "")
    lines = []
    for m in sorted(deps):
        needs = sorted(closure([m]) - {m})
        lines.append("kernel/%s.ko.xz:%s\n" % (m.replace("_", "-"),
                     "".join(" kernel/%s.ko.xz" % n.replace("_", "-") for n in needs)))
    put(root + "/lib/modules/%s/modules.dep" % release, "".join(lines))


def status(root, *args):
    return subprocess.run([tvcards, "status", "--root", root, "--pci-ids", pci_ids] + list(args),
                          capture_output=True, text=True)


# Runs COMMAND on the modules LOADED (a set, changed in place) and the
# root; "" or what failed.
def run(command, root, loaded, removed):
    r = subprocess.run(["bash", "-n", "-c", command], capture_output=True, text=True)
    if r.returncode != 0:
        return "bash -n: " + r.stderr.strip()
    words = shlex.split(command)
    if words[0] == "rmmod":
        for m in map(norm, words[1:]):
            if m not in loaded:
                return "rmmod: ERROR: Module %s is not currently loaded" % m
            users = sorted(h for h in loaded if m in deps.get(h, []))
            if users:
                return "rmmod: ERROR: Module %s is in use by: %s" % (m, " ".join(users))
            loaded.discard(m)
            removed.add(m)
        write_modules(root, loaded)
        return ""
    if words[0] == "modprobe" and words[1:2] != ["-r"]:
        for m in map(norm, words[2:] if words[1:2] == ["-a"] else words[1:2]):
            if m not in deps:
                return "modprobe: FATAL: Module %s not found" % m
            loaded |= closure([m])
        write_modules(root, loaded)
        return ""
    if words[0] == "modprobe" and words[1:2] == ["-r"]:
        # kmod's modprobe -r: the module must be unused; it then takes
        # what it needed and nothing else uses.
        for m in map(norm, words[2:]):
            users = sorted(h for h in loaded if m in deps.get(h, []))
            if users:
                return "modprobe: FATAL: Module %s is in use." % m
            loaded.discard(m)
            removed.add(m)
        write_modules(root, loaded)
        return ""
    rooted = re.sub(r"(^|[\s>'])/(etc|dev|sys)/", r"\1" + root + r"/\2/", command)
    r = subprocess.run(["bash", "-c", rooted], capture_output=True, text=True)
    return "" if r.returncode == 0 else "%s: %s" % (rooted, r.stderr.strip())


def board_of(doc, address):
    for c in doc["cards"]:
        if c["address"] == address:
            return [l for l in c["links"] if l["link"] == "board"][0]
    return None


def case(name, cards, driver, param, tops, card_values, log, address, index, whole=False):
    print("== %s" % name)
    root = os.path.join(work, re.sub(r"\W+", "-", name))
    loaded = closure(tops)
    lay_out(root, cards, driver, loaded, param, card_values, log)
    before = set(loaded)
    text = status(root)
    js = status(root, "--json")
    print(text.stdout.replace(root, "ROOT"), end="")
    doc = json.loads(js.stdout)
    b = board_of(doc, address)
    if b is None or b["state"] != "broken" or not b["fix_commands"]:
        failed.append(name + ": no board fix for " + address)
        return
    print("-- the JSON%s:" % ("" if whole else " of the board link"))
    print(json.dumps(doc if whole else b, indent=1).replace(root, "ROOT"))
    removed = set()
    # Under --root, what the root's files need, then what the system that
    # runs the kernel does: both, in that order, as a user carries them out.
    for cmd in b["fix_commands"] + b["kernel_commands"]:
        err = run(cmd, root, loaded, removed)
        print("   $ %s%s" % (cmd, "  -> " + err if err else "  -> ok"))
        if err:
            failed.append("%s: %s: %s" % (name, cmd, err))
            return
    for m in (driver, param):
        if m not in removed or m not in loaded:
            failed.append("%s: %s was not removed and loaded again" % (name, m))
    if loaded != before:
        failed.append("%s: loaded before %s, after %s" % (name, sorted(before), sorted(loaded)))
    conf = open(root + "/etc/modprobe.d/tvcards.conf").read()
    got = re.search(r"^options %s card=(\S+)$" % param, conf, re.M)
    want = card_values.split(",")
    chosen = b["candidates"][0]["card"]
    if got is None:
        failed.append(name + ": no card option written")
        return
    vals = got.group(1).split(",")
    if vals[index] != str(chosen) or any(vals[i] != want[i] for i in range(len(vals)) if i != index):
        failed.append("%s: card=%s for entry %d of %s" % (name, got.group(1), index, card_values))
    print("   %s: %s" % ("/etc/modprobe.d/tvcards.conf", conf.strip()))
    print("   loaded again: %s" % " ".join(sorted(removed)))
    # The fix that was printed before, on the same modules.
    naive = set(before)
    err = run("modprobe -r %s" % param, root, naive, set())
    print("   the earlier fix's modprobe -r %s: %s" % (param, err or "ok"))


standin = [l for l in open(os.path.join(kmsg_dir, "saa7134-standin.kmsg"))
           if " -> " in l or "<rant>" in l]
saa_known = ("6,100,1,-;saa7134: saa7134[0]: found at 0000:00:05.0, rev: 1, irq: 11, "
             "latency: 0, mmio: 0xfebc0000\n"
             "6,101,2,-;saa7134: saa7134[0]: subsystem: 1043:4843, board: ASUS TV-FM 7133 "
             "[card=25,autodetected]\n")
saa_unknown = ("6,200,3,-;saa7134: saa7134[1]: found at 0000:00:06.0, rev: 1, irq: 10, "
               "latency: 0, mmio: 0xfebd0000\n" + "".join(standin) +
               "6,500,4,-;saa7134: saa7134[1]: subsystem: 1131:0000, board: UNKNOWN/GENERIC "
               "[card=0,autodetected]\n")
case("two saa7134 cards, the second's board unknown",
     [("0000:00:05.0", (0x1131, 0x7133, 0x1043, 0x4843)),
      ("0000:00:06.0", (0x1131, 0x7133, 0x1131, 0x0000))],
     "saa7134", "saa7134", ["saa7134", "saa7134_alsa"], "-1,-1,-1,-1,-1,-1,-1,-1",
     saa_known + saa_unknown, "0000:00:06.0", 1, whole=True)
case("two saa7134 cards, the first's board an option, the second's unknown",
     [("0000:00:05.0", (0x1131, 0x7133, 0x1043, 0x4843)),
      ("0000:00:06.0", (0x1131, 0x7133, 0x1131, 0x0000))],
     "saa7134", "saa7134", ["saa7134", "saa7134_alsa", "saa7134_dvb"], "25,-1,-1,-1,-1,-1,-1,-1",
     saa_known.replace("autodetected", "insmod option") + saa_unknown, "0000:00:06.0", 1)
cx88 = open(os.path.join(kmsg_dir, "cx88.kmsg")).read()
case("cx88: the second card's board unknown, every function's module loaded",
     [("0000:01:00.0", (0x14f1, 0x8800, 0x0070, 0x9002)),
      ("0000:02:00.0", (0x14f1, 0x8800, 0x18ac, 0xd810))],
     "cx8800", "cx88xx", ["cx8800", "cx88_alsa", "cx88_dvb", "cx88_blackbird"],
     "-1,-1,-1,-1", cx88, "0000:02:00.0", 1)


# A Bt878 whose audio function snd-bt87x, loaded without load_all, left
# alone: the sound fix sets the option and loads the module again, and
# nothing else.
def sound_case(name):
    print("== %s" % name)
    root = os.path.join(work, re.sub(r"\W+", "-", name))
    loaded = closure(["bttv", "snd_bt87x"])
    ids = (0x109e, 0x036e, 0x1461, 0x0002)
    lay_out(root, [("0000:00:06.0", ids)], "bttv", loaded, "bttv", "-1,-1,-1,-1", "")
    rel = "devices/pci0000:00/0000:00:06.1"
    d = root + "/sys/" + rel
    for f, v in (("vendor", 0x109e), ("device", 0x0878), ("subsystem_vendor", 0x1461),
                 ("subsystem_device", 0x0002)):
        put(d + "/" + f, "0x%04x\n" % v)
    put(d + "/class", "0x048000\n")
    os.symlink("../../../" + rel, root + "/sys/bus/pci/devices/0000:00:06.1")
    put(root + "/sys/module/snd_bt87x/parameters/load_all", "N\n")
    before = set(loaded)
    print(status(root).stdout.replace(root, "ROOT"), end="")
    doc = json.loads(status(root, "--json").stdout)
    link = [l for l in doc["cards"][0]["links"] if l["link"] == "sound"][0]
    if link["state"] != "broken" or not link["fix_commands"]:
        failed.append(name + ": no sound fix")
        return
    removed = set()
    for cmd in link["fix_commands"] + link["kernel_commands"]:
        err = run(cmd, root, loaded, removed)
        print("   $ %s%s" % (cmd, "  -> " + err if err else "  -> ok"))
        if err:
            failed.append("%s: %s: %s" % (name, cmd, err))
            return
    conf = open(root + "/etc/modprobe.d/tvcards.conf").read()
    if not re.search(r"^options snd-bt87x load_all=1$", conf, re.M):
        failed.append("%s: modprobe.d gives no load_all=1: %r" % (name, conf))
    if "snd_bt87x" not in removed or loaded != before:
        failed.append("%s: snd_bt87x not loaded again alone: removed %s, loaded %s" %
                      (name, sorted(removed), sorted(loaded)))
    print("   /etc/modprobe.d/tvcards.conf: %s" % conf.strip())


sound_case("a Bt878 whose board snd-bt87x does not know")
if failed:
    print("FAILED:\n  " + "\n  ".join(failed))
    sys.exit(1)
print("every board fix replayed against the real modules")
