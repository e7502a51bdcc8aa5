# The native build and the whole test suite.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
configure_build "$out/native"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs"

# Without libpci the card table tool still builds and makes the same default
# tables, with the names left empty.
configure_build "$out/nolibpci" -DTVCARDS_LIBPCI=OFF -DBUILD_TESTING=OFF
unnamed() {
	"$1/tvcards/tvcards" dump "$1/data/recovery/$2" | tail -n +2 |
		sed 's/ "\([^"\\]\|\\.\)*"/ ""/'
}
for t in bttdata cx88data saa7134data; do
	diff <(unnamed "$out/native" $t) <(unnamed "$out/nolibpci" $t) >/dev/null ||
		die "without libpci, $t differs in more than its names"
done
