# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The kernel log lines that tvcards status reads for the board, sound, DVB
# and tuner links, checked against the drivers' own printk formats: the
# bttv, cx88xx, cx8800, cx8802, saa7134, snd-bt87x, cx88-alsa,
# saa7134-alsa, cx88-dvb, saa7134-dvb, dvb-core, tuner, tuner-simple and
# tuner-types modules and the kernel image (its firmware loader is built
# in) of the newest bookworm and trixie kernel packages, downloaded once into
# out/kernel-messages/kernels-SUITE/. Each pattern's format must be in its
# module word for word and the pattern must read what the format prints, so
# that a kernel which rewords a message fails here. Then the board fixes
# that status prints are replayed against those kernels' modules, as their
# own depends fields tie them (tests/tvcards/replay_board_fix.py).
set -euo pipefail
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/../lib.sh"

root_or_skip "the kernel messages stage"
need_cmds apt-get dpkg-deb xz zstd cmake modinfo python3
out=${TVDETECT_OUT:-$top/out}
dir=$out/kernel-messages
mkdir -p "$dir"
work=$(mktemp -d "$dir/work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The checker, with the patterns as tvcards has them: the native build's
# (stage 10 made it; here it is brought up to date, or made, as stage 35
# does).
native_build "$out"
build=$out/native
check=$build/tests/tvcards/kmsg_formats
[ -x "$check" ] || die "the build made no $check"

# vmlinux IMAGE CONFIG OUT: the kernel of the bzImage IMAGE uncompressed
# into OUT: its payload starts at the first xz or zstd magic (CONFIG, the
# kernel's configuration, names which); what follows the stream is not
# the kernel's.
vmlinux() {
	local image=$1 config=$2 vm=$3 magic cmd offset
	if grep -q '^CONFIG_KERNEL_XZ=y' "$config"; then
		magic='\xfd7zXZ\x00' cmd=(xz -dc --single-stream)
	elif grep -q '^CONFIG_KERNEL_ZSTD=y' "$config"; then
		magic='\x28\xb5\x2f\xfd' cmd=(zstd -dcq)
	else
		die "$image: neither xz nor zstd compressed"
	fi
	offset=$(LC_ALL=C grep -obUaP "$magic" "$image" | head -n 1 | cut -d: -f1)
	[ -n "$offset" ] || die "$image: no compressed kernel in it"
	tail -c +$((offset + 1)) "$image" | "${cmd[@]}" >"$vm" 2>/dev/null || true
	if [ ! -s "$vm" ] || ! grep -qa 'Linux version' "$vm"; then
		die "$image: cannot uncompress its kernel"
	fi
}

failed=0
for suite in bookworm trixie; do
	deb=$(suite_kernels "$suite" 1 "$dir/kernels-$suite")
	x=$work/$suite
	mkdir -p "$x"
	# The media, sound and I2C modules: the cards' drivers and what they
	# depend on.
	dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$x" --wildcards \
		'*/kernel/drivers/media/*' '*/kernel/sound/*' '*/kernel/drivers/i2c/*' \
		'./boot/vmlinuz-*' './boot/config-*'
	args=()
	for m in bttv cx88xx cx8800 cx8802 saa7134 snd-bt87x cx88-alsa saa7134-alsa \
		cx88-dvb saa7134-dvb dvb-core tuner tuner-simple tuner-types; do
		ko=$(find "$x" -name "$m.ko" -o -name "$m.ko.xz" | head -n 1)
		[ -n "$ko" ] || die "${deb##*/} has no $m module"
		case $ko in *.xz) xz -dc "$ko" >"$x/$m.ko" ;; *) cp "$ko" "$x/$m.ko" ;; esac
		args+=("$m=$x/$m.ko")
	done
	vmlinux "$(echo "$x"/boot/vmlinuz-*)" "$(echo "$x"/boot/config-*)" "$x/vmlinux"
	args+=("vmlinux=$x/vmlinux")
	say "$suite: ${deb##*/}"
	"$check" "${args[@]}" >"$work/$suite.out" || failed=1
	cat "$work/$suite.out"
	# Each module's own depends field, NAME: DEP,DEP.
	find "$x" -name '*.ko*' -print0 | xargs -0 -n 200 modinfo |
		awk '/^filename:/ { if (n != "") print n ": " d; n = ""; d = "" }
			/^name:/ { n = $2 } /^depends:/ { d = $2 }
			END { if (n != "") print n ": " d }' >"$work/$suite.depends"
	grep -q '^saa7134_alsa: .*saa7134' "$work/$suite.depends" ||
		die "$suite: no depends field of saa7134-alsa read"
	say "$suite: the board fixes replayed against its $(wc -l <"$work/$suite.depends") modules"
	mkdir "$work/$suite.replay"
	python3 "$top/tests/tvcards/replay_board_fix.py" "$build/tvcards/tvcards" \
		"$work/$suite.depends" "$top/tests/tvcards/board" "$work/$suite.replay" \
		>"$work/$suite.replay.out" 2>&1 || failed=1
	cat "$work/$suite.replay.out"
done
[ "$failed" = 0 ] || die "the kernel log patterns do not fit the drivers' formats, or a board fix failed"
say "the kernel log patterns fit the formats of both suites' drivers, and the board fixes work with their modules"
