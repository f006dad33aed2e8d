#!/bin/sh
# Installs the dependencies, builds everything and runs every test: the normal build, the core
# and its tests again under AddressSanitizer and UBSan, and a short run of every fuzz target.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

# Includes follow the layers of src/ (see README.md).
python3 scripts/check-layers.py
# Sources stay formatted as .clang-format says.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
    xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j"$jobs"
# Sound tests play on a null sink of a private PulseAudio server.
./scripts/null-sink.sh ctest --preset default -j"$jobs"

# GUI tests stay out of this build (CORVALIS_GUI=OFF in the preset): Qt's widget stack reports
# leaks of its own under LeakSanitizer that are not ours.
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j"$jobs"

./scripts/fuzz-smoke.sh
