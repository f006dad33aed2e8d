#!/bin/bash
# The scan benchmark: on one tree, side by side,
#   ours        corvalis-cli scan into a new catalogue, every file type ticked
#   rescan      corvalis-cli scan of the unchanged tree into that catalogue
#   TagLib      tags and audio properties of every media file, read only (scan_bench taglib)
#   beets       beet import -A (no autotagging, no copying or writing) into its own library
#   walk floor  walking the tree, stat of every entry (scan_bench walk)
#   find        find printing every file's size and time, the rescan's peer
#   read floor  the walk plus one open per media file and a read of the byte ranges our scan
#               read from it (scan_bench read), recorded by strace from a separate scan
# Files per second count the media files (those our masks match) for every row. Each row is the
# best of RUNS runs (beets: one run), wall time of the whole process, page cache warm. The
# ratios are of times (below 1.0: ours is faster). The per-file system calls come from the scan
# and the rescan run once more under strace: the calls on the tree's own files and folders, and
# strace -f -c's count of every call of the process, both divided by the media files.
#
#     bench/scan_bench.sh [TREE]
#
# TREE defaults to /tmp/corvalis-scan-corpus, built by bench/make-scan-corpus.sh with N files
# (default 20000) when it does not exist. Environment: N, RUNS (default 3), BEETS (1 adds
# beets), BUILD (build folder, default build).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(dirname "$HERE")
BUILD=${BUILD:-$SRC/build}
TREE=${1:-/tmp/corvalis-scan-corpus}
N=${N:-20000}
RUNS=${RUNS:-3}
BEETS=${BEETS:-0}
CLI=$BUILD/bin/corvalis-cli
HELPER=$BUILD/bin/scan_bench
TYPES=mp3,wma,mp4,mpc,ogg,ape,aac,flac,wv,wav,cda,avi,mpg,wmv,m3u,pls

for tool in "$CLI" "$HELPER"; do
    if [ ! -x "$tool" ]; then
        echo "missing $tool: cmake --build $BUILD --target corvalis-cli scan_bench corvalis_data" >&2
        exit 1
    fi
done
for tool in strace /usr/bin/time /usr/bin/python3 sqlite3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh)" >&2; exit 1; }
done
if [ "$BEETS" != 0 ] && ! command -v beet >/dev/null; then
    echo "missing beet (scripts/install-deps.sh), or run with BEETS=0" >&2
    exit 1
fi
if [ ! -d "$TREE" ]; then
    "$HERE/make-scan-corpus.sh" "$N" "$TREE"
fi
TREE=$(cd "$TREE" && pwd)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# Our settings and the default catalogue stay out of the user's own.
export XDG_CONFIG_HOME=$WORK/config XDG_DATA_HOME=$WORK/data
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# run NAME COMMAND...: wall seconds into $WORK/NAME.s, peak KiB into $WORK/NAME.kib, best of runs.
run() {
    local name=$1
    shift
    local t0 t1
    t0=$(date +%s%N)
    /usr/bin/time -f %M -o "$WORK/time" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
    t1=$(date +%s%N)
    local s kib
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    kib=$(tail -1 "$WORK/time")
    if [ ! -e "$WORK/$name.s" ] || awk -v a="$s" -v b="$(cat "$WORK/$name.s")" 'BEGIN { exit !(a < b) }'; then
        echo "$s" >"$WORK/$name.s"
        echo "$kib" >"$WORK/$name.kib"
    fi
}

echo "tree: $TREE"
# Warm the page cache: every directory and every byte of every file.
find "$TREE" -type f -print0 | xargs -0 cat >/dev/null
read -r _ MEDIA ALL _ < <("$HELPER" walk "$TREE")
echo "files: $ALL, of them media: $MEDIA; $(nproc) cores; runs: $RUNS; page cache warm"

# The calls on the tree's files and the byte ranges read, from one strace of a run. Prints per
# media file: opens, read calls, bytes read, distinct bytes, stats, access tests, readlinks.
cat >"$WORK/trace.py" <<'EOF'
import codecs, glob, os, re, sys
# One trace file per thread (strace -ff): a thread's calls never interleave with another's.
traces, tree, media, out = sys.argv[1], sys.argv[2].encode() + b"/", int(sys.argv[3]), sys.argv[4]
call = re.compile(r'^(?:\d+ +)?(\w+)\((.*)\)\s+= (-?\w+)')
fds, pos, reads = {}, {}, {}
n = dict(open=0, read=0, stat=0, access=0, readlink=0)
def unquote(s):
    return codecs.escape_decode(s.encode("latin-1"))[0]
def on_tree(args):
    q = re.search(r'"((?:[^"\\]|\\.)*)"', args)
    return q and os.path.normpath(unquote(q.group(1))).startswith(tree)
def lines():
    for trace in sorted(glob.glob(traces + ".*")):
        # Descriptors are the process's, but each thread opens, reads and closes its own files.
        fds.clear()
        yield from open(trace, encoding="latin-1")
for line in lines():
    m = call.match(line)
    if not m:
        continue
    name, args, ret = m.groups()
    first = args.split(",", 1)[0]
    if name in ("newfstatat", "statx", "fstat", "stat", "lstat"):
        if first in fds or on_tree(args):
            n["stat"] += 1
        continue
    if name in ("access", "faccessat", "faccessat2"):
        n["access"] += on_tree(args) and 1 or 0
        continue
    if name in ("readlink", "readlinkat"):
        n["readlink"] += on_tree(args) and 1 or 0
        continue
    if name == "openat":
        q = re.search(r'"((?:[^"\\]|\\.)*)"', args)
        # Playlist entries such as "../x.mp3" are opened under their own spelling.
        path = os.path.normpath(unquote(q.group(1))) if q else b""
        if path.startswith(tree) and "O_DIRECTORY" not in args:
            n["open"] += 1
            if ret.isdigit():
                fds[ret], pos[ret] = path, 0
                reads.setdefault(path, [])
        continue
    if first not in fds or ret.startswith("-"):
        if name == "close":
            fds.pop(first, None)
        continue
    path = fds[first]
    if name == "close":
        del fds[first]
    elif name == "lseek":
        pos[first] = int(ret)
    elif name == "read":
        reads[path].append((pos[first], int(ret)))
        pos[first] += int(ret)
        n["read"] += 1
    elif name == "pread64":
        reads[path].append((int(args.rsplit(",", 1)[1]), int(ret)))
        n["read"] += 1
    elif name == "mmap":
        # A mapped file counts as read whole.
        a = [x.strip() for x in args.split(",")]
        if a[4] in fds:
            reads[fds[a[4]]].append((int(a[5]), int(a[1])))
total = merged_total = 0
with open(out, "wb") as fh:
    for path, rs in reads.items():
        total += sum(k for _, k in rs)
        merged = []
        for off, k in sorted(r for r in rs if r[1] > 0):
            if merged and off <= merged[-1][0] + merged[-1][1]:
                merged[-1][1] = max(merged[-1][1], off + k - merged[-1][0])
            else:
                merged.append([off, k])
        merged_total += sum(k for _, k in merged)
        fh.write(path + b"\0" + ",".join("%d:%d" % (o, k) for o, k in merged).encode() + b"\n")
media = max(1, media)
print("%.2f %.2f %.0f %.0f %.2f %.2f %.2f" % (
    n["open"] / media, n["read"] / media, total / media, merged_total / media,
    n["stat"] / media, n["access"] / media, n["readlink"] / media))
EOF
# strace -f -c's table: the calls a media file costs, most frequent first.
per_file_calls() { # TABLE
    awk -v n="$MEDIA" '$NF ~ /^[a-z_0-9]+$/ && $(NF-1) ~ /^[0-9]+$/ && $NF != "total" {
        calls = ($(NF-2) ~ /^[0-9]+$/ && NF == 6) ? $(NF-2) : $(NF-1); all += calls;
        if (calls / n >= 0.05) printf "%s %.2f\n", $NF, calls / n }
        END { printf "all %.2f\n", all / n }' "$1" | sort -k2,2 -gr |
        awk '{ printf "%s %s, ", $1, $2 }' | sed 's/, $//'
}
TRACED="openat,read,pread64,lseek,mmap,close,newfstatat,statx,fstat,stat,lstat,access,faccessat,faccessat2,readlink,readlinkat"
for pass in scan rescan; do
    rm -f "$WORK/$pass.trace".*
    strace -ff -o "$WORK/$pass.trace" -s 0 -e signal=none -e trace="$TRACED" \
        "$CLI" scan --catalog "$WORK/traced.qvr" --types "$TYPES" "$TREE" >/dev/null 2>&1
    /usr/bin/python3 "$WORK/trace.py" "$WORK/$pass.trace" "$TREE" "$MEDIA" "$WORK/$pass.ranges" \
        >"$WORK/$pass.calls"
done
mv "$WORK/scan.ranges" "$WORK/ranges"
rm -f "$WORK/traced.qvr"
for pass in scan rescan; do
    strace -f -c -o "$WORK/$pass.count" \
        "$CLI" scan --catalog "$WORK/traced.qvr" --types "$TYPES" "$TREE" >/dev/null 2>&1
done
read -r R_OPENS R_READS R_BYTES R_UNION R_STATS R_ACCESS R_LINKS <"$WORK/scan.calls"
read -r S_OPENS S_READS S_BYTES S_UNION S_STATS S_ACCESS S_LINKS <"$WORK/rescan.calls"

for _ in $(seq "$RUNS"); do
    run walk "$HELPER" walk "$TREE"
    run floor "$HELPER" read "$TREE" "$WORK/ranges"
    run taglib "$HELPER" taglib "$TREE"
    rm -f "$WORK/ours.qvr"
    run ours "$CLI" scan --catalog "$WORK/ours.qvr" --types "$TYPES" "$TREE"
done
for _ in $(seq "$RUNS"); do
    run rescan "$CLI" scan --catalog "$WORK/ours.qvr" --types "$TYPES" "$TREE"
    run find find "$TREE" -type f -printf '%s %T@\n'
done
read -r _ _ _ TAGLIB_OPENED <"$WORK/taglib.out"
CATALOGUED=$(sqlite3 "$WORK/ours.qvr" "select count(*) from files")
RESCAN_NEW=$(awk '/^  (new|updated) / { s += $2 } END { print s + 0 }' "$WORK/rescan.out")

BEETS_ITEMS=-
if [ "$BEETS" != 0 ]; then
    export BEETSDIR=$WORK/beets
    mkdir -p "$BEETSDIR"
    cat >"$BEETSDIR/config.yaml" <<EOF
directory: $WORK/beets/music
library: $WORK/beets/library.db
plugins: []
threaded: yes
import:
    copy: no
    move: no
    link: no
    hardlink: no
    write: no
    autotag: no
    quiet: yes
    resume: no
    incremental: no
    log:
EOF
    run beets beet -c "$BEETSDIR/config.yaml" import -A -q "$TREE"
    BEETS_ITEMS=$(sqlite3 "$WORK/beets/library.db" "select count(*) from items")
fi

echo "per media file, calls on the tree's files (strace):"
echo "  first scan: $R_OPENS opens, $R_READS read calls, $R_BYTES bytes ($R_UNION distinct)," \
    "$R_STATS stats, $R_ACCESS access tests, $R_LINKS readlinks"
echo "  rescan:     $S_OPENS opens, $S_READS read calls, $S_BYTES bytes," \
    "$S_STATS stats, $S_ACCESS access tests, $S_LINKS readlinks"
echo "per media file, every call of the process (strace -f -c):"
echo "  first scan: $(per_file_calls "$WORK/scan.count")"
echo "  rescan:     $(per_file_calls "$WORK/rescan.count")"
echo "catalogued by ours: $CATALOGUED; rescan new or updated: $RESCAN_NEW;" \
    "opened by TagLib: $TAGLIB_OPENED; imported by beets: $BEETS_ITEMS"
echo
printf "%-34s %9s %10s %10s\n" "" seconds files/s "peak MiB"
rate() { awk -v n="$MEDIA" -v s="$(cat "$WORK/$1.s")" 'BEGIN { printf "%.0f", n / s }'; }
row() {
    [ -e "$WORK/$2.s" ] || return 0
    printf "%-34s %9s %10s %10s\n" "$1" "$(cat "$WORK/$2.s")" "$(rate "$2")" \
        "$(awk -v k="$(cat "$WORK/$2.kib")" 'BEGIN { printf "%.1f", k / 1024 }')"
}
row "ours: first scan, new catalogue" ours
row "ours: rescan, unchanged tree" rescan
row "TagLib: tags and properties" taglib
row "beets: import -A" beets
row "find: size and time of every file" find
row "floor: walk and stat" walk
row "floor: walk, stat, read our ranges" floor
echo
# Times, ours over the peer's: at most 1.0 where ours is to be as fast.
ratio() { awk -v a="$(cat "$WORK/$1.s")" -v b="$(cat "$WORK/$2.s")" 'BEGIN { printf "%.2f", a / b }'; }
echo "time ours / TagLib:          $(ratio ours taglib)   (goal <= 1.0)"
[ -e "$WORK/beets.s" ] && echo "time ours / beets:           $(ratio ours beets)"
echo "time ours / read floor:      $(ratio ours floor)   (goal <= 2.0)"
echo "time rescan / walk floor:    $(ratio rescan walk)   (goal <= 2.0)"
echo "time rescan / find:          $(ratio rescan find)"
echo "our peak memory:             $(awk -v k="$(cat "$WORK/ours.kib")" 'BEGIN { printf "%.1f", k / 1024 }') MiB" \
    "(rescan $(awk -v k="$(cat "$WORK/rescan.kib")" 'BEGIN { printf "%.1f", k / 1024 }') MiB)"
