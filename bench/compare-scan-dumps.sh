#!/bin/sh
# Scans one tree into a new catalogue with each of two corvalis-cli builds and compares the
# `sqlite3 .dump` of the two catalogues. Only the stamps of when a row was written (DateAdd,
# DateChange) may differ; they are blanked before the dumps are compared. Exit status 0 when
# the dumps are identical.
#   bench/compare-scan-dumps.sh OLD/corvalis-cli NEW/corvalis-cli TREE [TYPES]
# RESCAN=1 works on a copy of the tree: after the first scans it touches, grows, removes and adds
# files, rescans into both catalogues and compares again.
set -eu
old=$1 new=$2 tree=$3
types=${4:-mp3,wma,mp4,mpc,ogg,ape,aac,flac,wv,wav,cda,avi,mpeg,wmv,m3u,pls}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "${RESCAN:-0}" != 0 ]; then
    cp -a "$tree" "$work/tree"
    tree=$work/tree
fi
scan() { # PASS
    for side in old new; do
        eval cli=\$$side
        "$cli" scan --catalog "$work/$side.qvr" --types "$types" "$tree" >"$work/$side.log" 2>&1
        cp "$work/$side.qvr" "$work/$side.masked.qvr"
        sqlite3 "$work/$side.masked.qvr" "update files set DateAdd=null, DateChange=null;
                                          update drives set DateAdd=null, DateChange=null"
        sqlite3 "$work/$side.masked.qvr" .dump >"$work/$side.sql"
    done
    rows=$(grep -c '^INSERT' "$work/new.sql" || true)
    if cmp -s "$work/old.sql" "$work/new.sql"; then
        echo "$1: identical dumps: $rows rows"
    else
        diff "$work/old.sql" "$work/new.sql" | head -40
        echo "$1: dumps differ" >&2
        exit 1
    fi
}
scan "first scan"
[ "${RESCAN:-0}" != 0 ] || exit 0
# Every 7th file gets a new time, every 13th grows by a few bytes, every 29th goes, and a few
# copies appear under new names.
find "$tree" -type f | sort | awk -v t="$work/changes" '
    NR % 7 == 0 { print "touch\t" $0 > t }
    NR % 13 == 0 { print "grow\t" $0 > t }
    NR % 29 == 0 { print "remove\t" $0 > t }
    NR % 31 == 0 { print "copy\t" $0 > t }'
while IFS="$(printf '\t')" read -r what path; do
    [ -e "$path" ] || continue
    case $what in
    touch) touch -d '2001-02-03 04:05:06' "$path" ;;
    grow) printf 'TAIL' >>"$path" ;;
    remove) rm -f "$path" ;;
    copy) cp -p "$path" "$(dirname "$path")/copy of $(basename "$path")" ;;
    esac
done <"$work/changes"
scan "rescan after changes"
