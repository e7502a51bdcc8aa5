# The native build and the whole test suite.
set -euo pipefail
. "$(dirname "$0")/../lib.sh"

out=${TVDETECT_OUT:-$top/out}
mkdir -p "$out"
configure_build "$out/native"
ctest --test-dir "$out/native" --output-on-failure -j "$jobs"
