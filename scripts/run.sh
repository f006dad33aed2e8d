#!/bin/sh
# Installs the dependencies, builds, and catalogues the folder given (default: the home folder)
# into the default catalogue, then prints what the catalogue holds.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

cli=./build/bin/corvalis-cli
if "$cli" help | grep -q '^  scan '; then
    "$cli" scan "${1:-$HOME}"
fi
exec "$cli" catalog
