#!/bin/sh
# Installs what the programs need, builds them (no tests, no benchmarks, in build-run/), and
# catalogues the folder given (default: the home folder) into the default catalogue, then prints
# what the catalogue holds.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j"$(nproc)"

cli=./build-run/bin/corvalis-cli
"$cli" scan "${1:-$HOME}"
exec "$cli" catalog
