#!/bin/bash
# The scan benchmark: on one tree, side by side,
#   ours        corvalis-cli scan into a new catalogue, every file type ticked
#   rescan      corvalis-cli scan of the unchanged tree into that catalogue
#   TagLib      tags and audio properties of every media file, read only (scan_bench taglib)
#   beets       beet import -A (no autotagging, no copying or writing) into its own library
#   walk floor  walking the tree, stat of every entry (scan_bench walk)
#   read floor  the walk plus one open per media file and a read of the byte ranges our scan
#               read from it (scan_bench read), recorded by strace from a separate scan
# Files per second count the media files (those our masks match) for every row. Each row is the
# best of RUNS runs (beets: one run), wall time of the whole process, page cache warm.
#
#     bench/scan_bench.sh [TREE]
#
# TREE defaults to /tmp/corvalis-scan-corpus, built by bench/make-scan-corpus.sh with N files
# (default 20000) when it does not exist. Environment: N, RUNS (default 3), BEETS (0 skips
# beets), BUILD (build folder, default build).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(dirname "$HERE")
BUILD=${BUILD:-$SRC/build}
TREE=${1:-/tmp/corvalis-scan-corpus}
N=${N:-20000}
RUNS=${RUNS:-3}
BEETS=${BEETS:-1}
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

# The byte ranges our scan reads, from a scan under strace into a throwaway catalogue.
strace -o "$WORK/trace" -s 0 -e signal=none \
    -e trace=openat,read,pread64,lseek,mmap,close,newfstatat,statx,access,faccessat2,readlink \
    "$CLI" scan --catalog "$WORK/traced.qvr" --types "$TYPES" "$TREE" >/dev/null 2>&1
/usr/bin/python3 - "$WORK/trace" "$TREE" "$WORK/ranges" >"$WORK/ranges.txt" <<'EOF'
import codecs, os, re, sys
trace, tree, out = sys.argv[1], sys.argv[2].encode() + b"/", sys.argv[3]
call = re.compile(r'^(\w+)\((.*)\)\s+= (-?\w+)')
fds, pos, reads, calls = {}, {}, {}, {}
opens = reads_n = stats = 0
def unquote(s):
    return codecs.escape_decode(s.encode("latin-1"))[0]
for line in open(trace, encoding="latin-1"):
    m = call.match(line)
    if not m:
        continue
    name, args, ret = m.groups()
    if name in ("newfstatat", "statx", "access", "faccessat2", "readlink"):
        q = re.search(r'"((?:[^"\\]|\\.)*)"', args)
        if args.split(",", 1)[0] in fds or (q and unquote(q.group(1)).startswith(tree)):
            stats += 1
        continue
    if name == "openat":
        q = re.search(r'"((?:[^"\\]|\\.)*)"', args)
        # Playlist entries such as "../x.mp3" are opened under their own spelling.
        path = os.path.normpath(unquote(q.group(1))) if q else b""
        if ret.isdigit() and path.startswith(tree) and "O_DIRECTORY" not in args:
            fds[ret], pos[ret] = path, 0
            reads.setdefault(path, [])
            opens += 1
        continue
    fd = args.split(",", 1)[0]
    if fd not in fds or ret.startswith("-"):
        if name == "close":
            fds.pop(fd, None)
        continue
    path = fds[fd]
    if name == "close":
        del fds[fd]
    elif name == "lseek":
        pos[fd] = int(ret)
    elif name == "read":
        reads[path].append((pos[fd], int(ret)))
        pos[fd] += int(ret)
        reads_n += 1
    elif name == "pread64":
        reads[path].append((int(args.rsplit(",", 1)[1]), int(ret)))
        reads_n += 1
    elif name == "mmap":
        # The MPEG reader maps the whole file; count it all as read.
        a = [x.strip() for x in args.split(",")]
        if a[4] in fds:
            reads[fds[a[4]]].append((int(a[5]), int(a[1])))
total = merged_total = 0
with open(out, "wb") as fh:
    for path, rs in reads.items():
        total += sum(n for _, n in rs)
        merged = []
        for off, n in sorted(r for r in rs if r[1] > 0):
            if merged and off <= merged[-1][0] + merged[-1][1]:
                merged[-1][1] = max(merged[-1][1], off + n - merged[-1][0])
            else:
                merged.append([off, n])
        merged_total += sum(n for _, n in merged)
        fh.write(path + b"\0" + ",".join("%d:%d" % (o, n) for o, n in merged).encode() + b"\n")
files = max(1, len(reads))
print("%d %.2f %.2f %.0f %.0f %.2f" % (len(reads), opens / files, reads_n / files, total / files,
                                       merged_total / files, stats / files))
EOF
read -r R_FILES R_OPENS R_READS R_BYTES R_UNION R_STATS <"$WORK/ranges.txt"

for _ in $(seq "$RUNS"); do
    run walk "$HELPER" walk "$TREE"
    run floor "$HELPER" read "$TREE" "$WORK/ranges"
    run taglib "$HELPER" taglib "$TREE"
    rm -f "$WORK/ours.qvr"
    run ours "$CLI" scan --catalog "$WORK/ours.qvr" --types "$TYPES" "$TREE"
done
for _ in $(seq "$RUNS"); do
    run rescan "$CLI" scan --catalog "$WORK/ours.qvr" --types "$TYPES" "$TREE"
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

echo "our scan under strace read from $R_FILES files: $R_OPENS opens, $R_READS read calls," \
    "$R_BYTES bytes ($R_UNION distinct) and $R_STATS stat/access calls per file"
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
row "floor: walk and stat" walk
row "floor: walk, stat, read our ranges" floor
echo
ratio() { awk -v a="$(rate "$1")" -v b="$(rate "$2")" 'BEGIN { printf "%.2f", a / b }'; }
echo "ours / TagLib:            $(ratio ours taglib)"
[ -e "$WORK/beets.s" ] && echo "ours / beets:             $(ratio ours beets)"
echo "ours / read floor:        $(ratio ours floor)"
echo "rescan / walk floor:      $(ratio rescan walk)"
echo "our peak memory:          $(awk -v k="$(cat "$WORK/ours.kib")" 'BEGIN { printf "%.1f", k / 1024 }') MiB" \
    "(rescan $(awk -v k="$(cat "$WORK/rescan.kib")" 'BEGIN { printf "%.1f", k / 1024 }') MiB)"
