#!/bin/sh
# Makes the fixtures of tests/data/editing/ with ffmpeg and mutagen: short files whose tags carry
# lyrics and pictures for the lyrics and pictures windows. Rerun after changing it and commit
# the results.
set -eu
cd "$(dirname "$0")/.."
OUT=tests/data/editing
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

FF="ffmpeg -hide_banner -loglevel error -y -fflags +bitexact"
$FF -f lavfi -i "sine=frequency=440:duration=0.2:sample_rate=22050" -ac 1 "$TMP/tone.wav"
$FF -i "$TMP/tone.wav" -c:a libmp3lame -b:a 32k -id3v2_version 0 -map_metadata -1 "$TMP/tone.mp3"
$FF -i "$TMP/tone.wav" -c:a aac -b:a 32k -map_metadata -1 "$TMP/tone.m4a"
# A plain front cover and a back cover with a pattern, of another kind and size. Mutagen writes
# the smaller frame first, so the front cover is the smaller one.
$FF -f lavfi -i "color=c=0x2050c0:s=48x64" -frames:v 1 "$TMP/front.png"
$FF -f lavfi -i "testsrc=size=96x96:rate=1" -frames:v 1 -q:v 4 "$TMP/back.jpg"

for f in two_pictures no_pictures broken_picture; do cp "$TMP/tone.mp3" "$OUT/$f.mp3"; done
cp "$TMP/tone.m4a" "$OUT/cover.m4a"

/usr/bin/python3 - "$OUT" "$TMP" <<'PY'
import sys
from mutagen.id3 import ID3, TIT2, TPE1, USLT, APIC, Encoding
from mutagen.mp4 import MP4, MP4Cover
out, tmp = sys.argv[1], sys.argv[2]
front = open(f"{tmp}/front.png", "rb").read()
back = open(f"{tmp}/back.jpg", "rb").read()

def tag(name, title, lyrics, pictures):
    t = ID3()
    t.add(TIT2(encoding=Encoding.UTF16, text=title))
    t.add(TPE1(encoding=Encoding.UTF16, text="Nina & the Night's Band"))
    if lyrics:
        t.add(USLT(encoding=Encoding.UTF16, lang="eng", desc="", text=lyrics))
    for kind, mime, data in pictures:
        t.add(APIC(encoding=Encoding.LATIN1, mime=mime, type=kind, desc=f"pic{kind}", data=data))
    t.save(f"{out}/{name}.mp3", v2_version=3)

tag("two_pictures", "Two pictures",
    "First line of the song\nSecond line, with an ampersand & a quote '\nДругая строка", [
        (3, "image/png", front), (4, "image/jpeg", back)])
assert [f.type for f in ID3(f"{out}/two_pictures.mp3").getall("APIC")] == [3, 4]
tag("no_pictures", "No pictures", "", [])
# Bytes that no picture decoder accepts, under a picture type.
tag("broken_picture", "Broken picture", "Lyrics of the broken one",
    [(3, "image/png", b"\x89PNG\r\n\x1a\n" + b"not really a picture" * 4)])

m = MP4(f"{out}/cover.m4a")
m["\xa9nam"] = ["Cover in MP4"]
m["\xa9lyr"] = ["MP4 lyrics"]
m["covr"] = [MP4Cover(back, imageformat=MP4Cover.FORMAT_JPEG)]
m.save()
PY
ls -l "$OUT"
