#!/bin/sh
# Scans one tree into a new catalogue with each of two corvalis-cli builds and compares the
# `sqlite3 .dump` of the two catalogues. Only the stamps of when a row was written (DateAdd,
# DateChange) may differ; they are blanked before the dumps are compared. Exit status 0 when
# the dumps are identical.
#   bench/compare-scan-dumps.sh OLD/corvalis-cli NEW/corvalis-cli TREE [TYPES]
set -eu
old=$1 new=$2 tree=$3
types=${4:-mp3,wma,mp4,mpc,ogg,ape,aac,flac,wv,wav,cda,avi,mpeg,wmv,m3u,pls}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for side in old new; do
    eval cli=\$$side
    "$cli" scan --catalog "$work/$side.qvr" --types "$types" "$tree" >"$work/$side.log" 2>&1
    sqlite3 "$work/$side.qvr" "update files set DateAdd=null, DateChange=null;
                               update drives set DateAdd=null, DateChange=null" 
    sqlite3 "$work/$side.qvr" .dump >"$work/$side.sql"
done
rows=$(grep -c '^INSERT' "$work/new.sql" || true)
if cmp -s "$work/old.sql" "$work/new.sql"; then
    echo "identical dumps: $rows rows"
else
    diff "$work/old.sql" "$work/new.sql" | head -40
    echo "dumps differ" >&2
    exit 1
fi
