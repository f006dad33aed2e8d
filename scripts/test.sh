#!/bin/sh
# Installs the dependencies, builds everything and runs every test: the normal build and its
# tests, the suites that format, parse, fold or sort again in the users' locales, the core and
# its tests again under AddressSanitizer and UBSan, and a short run of every fuzz target.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
./scripts/make-locales.sh

# Includes follow the layers of src/ (see README.md); the checker first proves itself on made-up
# trees.
python3 scripts/check-layers-test.py
python3 scripts/check-layers.py
# Sources stay formatted as .clang-format says.
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 |
    xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)
stage() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

stage "normal build"
cmake --preset default
cmake --build --preset default -j"$jobs"
stage "normal tests"
# Sound tests play on a null sink of a private PulseAudio server.
./scripts/null-sink.sh ctest --preset default -j"$jobs"

# The suites labelled "locale" once in American English and once in a mix whose parts disagree:
# German dates and numbers (decimal comma), Turkish case rules and collation (dotted and dotless
# i), Russian messages. The two slowest cases of those suites, saves killed midway and audio
# decoding, format nothing and stay out.
stage "locale runs"
skip='KilledSaves|AudioLayer'
./scripts/null-sink.sh env -u LC_ALL -u LANGUAGE LANG=en_US.UTF-8 \
    ctest --preset default -L locale -E "$skip" -j"$jobs"
./scripts/null-sink.sh env -u LC_ALL -u LANGUAGE LANG=C.UTF-8 LC_TIME=de_DE.UTF-8 \
    LC_NUMERIC=de_DE.UTF-8 LC_CTYPE=tr_TR.UTF-8 LC_COLLATE=tr_TR.UTF-8 LC_MESSAGES=ru_RU.UTF-8 \
    ctest --preset default -L locale -E "$skip" -j"$jobs"

# The sanitizer build holds the core, its tests and the fuzz targets (clang), so the core is
# compiled once for both. GUI tests stay out of it (CORVALIS_GUI=OFF in the preset): Qt's widget
# stack reports leaks of its own under LeakSanitizer that are not ours.
stage "sanitizer build"
cmake --preset asan
cmake --build --preset asan -j"$jobs"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --preset asan -j"$jobs"

stage "fuzz smoke"
./scripts/fuzz-smoke.sh
stage "done"
