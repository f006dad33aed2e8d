#!/bin/sh
# Builds the libFuzzer targets and runs each for a short fixed time on its committed corpus and
# regression inputs, as many at once as there are cores. Any crash, leak, timeout or sanitizer
# report fails. The targets come from the sanitizer build (build-asan/), which the test command
# has already built from the same core objects, so only the small fuzz programs are left to do.
#   FUZZ_SECONDS   time per target (default 20)
#   FUZZ_PRESET    preset to build them with (default asan; "fuzz" gives an optimised build)
set -eu
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}

# One target's run, started below for each target.
if [ "${1:-}" = "--one" ]; then
    target=$2
    name=$(basename "$target")
    work=$(mktemp -d)
    set -- "$work"
    [ -d "fuzz/corpus/$name" ] && set -- "$@" "fuzz/corpus/$name"
    [ -d "fuzz/regressions/$name" ] && set -- "$@" "fuzz/regressions/$name"
    echo "fuzz-smoke: $name for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work/" "$@" \
        >"$work/log" 2>&1; then
        tail -n 60 "$work/log"
        echo "fuzz-smoke: $name FAILED (inputs in $work)"
        exit 1
    fi
    rm -rf "$work"
    exit 0
fi

if [ ! -f fuzz/CMakeLists.txt ]; then
    echo "fuzz-smoke: no fuzz targets yet"
    exit 0
fi

preset=${FUZZ_PRESET:-asan}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target corvalis_fuzzers -j"$(nproc)"
bindir="build-$preset/bin"

targets=$(find "$bindir" -maxdepth 1 -name 'fuzz_*' -type f -perm -u+x | sort)
if [ -z "$targets" ]; then
    echo "fuzz-smoke: no fuzz targets built"
    exit 1
fi
# Each target runs on one core; the runs are independent.
if ! printf '%s\n' $targets | xargs -P "$(nproc)" -n 1 "$0" --one; then
    echo "fuzz-smoke: FAILED"
    exit 1
fi
echo "fuzz-smoke: $(printf '%s\n' $targets | wc -l) targets ran clean"
