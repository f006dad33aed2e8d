#!/bin/sh
# Builds the libFuzzer targets (fuzz/, clang) and runs each for a short fixed time on its
# committed corpus and regression inputs. Any crash, leak, timeout or sanitizer report fails.
#   FUZZ_SECONDS   time per target (default 20)
set -eu
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}

if [ ! -f fuzz/CMakeLists.txt ]; then
    echo "fuzz-smoke: no fuzz targets yet"
    exit 0
fi

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"

found=0
for target in build-fuzz/bin/fuzz_*; do
    [ -x "$target" ] || continue
    found=1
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
done
[ "$found" = 1 ] || echo "fuzz-smoke: no fuzz targets built"
