#!/bin/sh
# Makes the ASF, MP4, AVI, MPEG and WAV reader fixtures in tests/data/readers/<format>/ with
# ffmpeg and mutagen, and records what mutagen and ffprobe read in every fixture in mutagen.json
# beside them (scripts/mutagen-view.py, which hands these formats to scripts/mediaview.py). Rerun after changing it and commit the results.
set -eu
cd "$(dirname "$0")/.."
DATA=tests/data/readers
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

FF="ffmpeg -hide_banner -loglevel error -y -fflags +bitexact"
tone() { # seconds rate channels file
    $FF -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=$2" -ac "$3" "$4"
}
# A tiny moving picture: seconds size rate file
movie() {
    $FF -f lavfi -i "testsrc=duration=$1:size=$2:rate=$3" -pix_fmt yuv420p "$4"
}
view() { # folder, then the fixture files of that folder
    dir=$1
    shift
    /usr/bin/python3 scripts/mutagen-view.py "$@" > "$dir/mutagen.json"
}

$FF -f lavfi -i "color=c=red:s=8x8" -frames:v 1 "$TMP/cover.jpg"
$FF -f lavfi -i "color=c=blue:s=4x4" -frames:v 1 "$TMP/cover.png"

# ASF: WMA audio, WMV and ASF video.
OUT=$DATA/asf
rm -rf "$OUT"
mkdir -p "$OUT"
tone 0.5 22050 2 "$TMP/s22.wav"
tone 0.5 11025 1 "$TMP/m11.wav"
tone 2 8000 1 "$TMP/m8long.wav"
$FF -i "$TMP/s22.wav" -c:a wmav2 -b:a 32k -metadata title="Plain Title" -metadata artist="Plain Artist" \
    -metadata album="Plain Album" -metadata genre="Jazz" -metadata copyright="Plain Copyright" \
    -metadata comment="Plain comment" "$OUT/plain.wma"
$FF -i "$TMP/s22.wav" -c:a wmav2 -b:a 32k -map_metadata -1 "$OUT/tagged.wma"
$FF -i "$TMP/s22.wav" -c:a wmav2 -b:a 32k -map_metadata -1 "$OUT/unicode.wma"
$FF -i "$TMP/m11.wav" -c:a wmav1 -b:a 24k -map_metadata -1 "$OUT/mono.wma"
movie 2 32x32 10 "$TMP/v.mkv"
$FF -i "$TMP/v.mkv" -i "$TMP/m8long.wav" -c:v wmv2 -b:v 40k -c:a wmav2 -b:a 24k -shortest \
    -metadata title="Video Title" -metadata artist="Video Author" "$OUT/video.wmv"
$FF -i "$TMP/v.mkv" -i "$TMP/m8long.wav" -c:v msmpeg4 -b:v 40k -c:a wmav1 -b:a 24k -shortest "$OUT/video.asf"
$FF -i "$TMP/v.mkv" -c:v wmv1 -b:v 40k -an "$OUT/noaudio.wmv"

/usr/bin/python3 - "$OUT" "$TMP" <<'PY'
import os, struct, sys
from mutagen.asf import (ASF, ASFUnicodeAttribute as U, ASFByteArrayAttribute as B, ASFDWordAttribute as D,
                         ASFBoolAttribute as Bool, ASFQWordAttribute as Q, ASFWordAttribute as W)
from mutagen.id3 import ID3, APIC, TIT2
import io

out, tmp = sys.argv[1], sys.argv[2]
P = lambda name: os.path.join(out, name)
JPG = open(os.path.join(tmp, "cover.jpg"), "rb").read()
PNG = open(os.path.join(tmp, "cover.png"), "rb").read()

def wm_picture(mime, desc, data, kind=3):
    return B(struct.pack("<BI", kind, len(data)) + mime.encode("utf-16-le") + b"\0\0" +
             desc.encode("utf-16-le") + b"\0\0" + data)

def id3_with(pictures, extra=()):
    t = ID3()
    for mime, desc, data in pictures:
        t.add(APIC(encoding=0, mime=mime, type=3, desc=desc, data=data))
    for frame in extra:
        t.add(frame)
    buf = io.BytesIO()
    t.save(buf, v2_version=3, padding=lambda info: 0)
    return B(buf.getvalue())

f = ASF(P("tagged.wma"))
f.tags["Title"] = [U("Tagged Title")]
f.tags["Author"] = [U("Tagged Artist")]
f.tags["Copyright"] = [U("2004 Label")]
f.tags["Description"] = [U("A comment")]
f.tags["WM/AlbumTitle"] = [U("Tagged Album")]
f.tags["WM/AlbumArtist"] = [U("Various")]
f.tags["WM/Genre"] = [U("Rock")]
f.tags["WM/TrackNumber"] = [D(7)]
f.tags["WM/BPM"] = [U("120")]
f.tags["WM/Composer"] = [U("Carl Composer")]
f.tags["WM/Year"] = [U("1999")]
f.tags["WM/OriginalArtist"] = [U("Orig Performer")]
f.tags["WM/UserWebURL"] = [U("http://example.org/x")]
f.tags["WM/EncodedBy"] = [U("Encoder Person")]
f.tags["WM/Lyrics"] = [U("First line\r\nSecond line")]
f.tags["WM/Picture"] = [wm_picture("image/png", "Front", PNG)]
f.tags["ID3"] = [id3_with([("image/jpeg", "Back", JPG)], [TIT2(encoding=0, text="Inner")])]
# Attributes the component does not model, of every type.
f.tags["WM/Publisher"] = [U("Some Publisher")]
f.tags["IsVBR"] = [Bool(False)]
f.tags["WM/SharedUserRating"] = [D(50)]
f.tags["WM/EncodingTime"] = [Q(0x01C0FFEE12345678)]
f.tags["WM/PartOfSet"] = [U("1/2")]
f.tags["WM/Mood"] = [U("calm")]
f.tags["WM/WordValue"] = [W(3)]
f.tags["WM/MCDI"] = [B(b"\x01\x02\x03\x04")]
f.save()

f = ASF(P("unicode.wma"))
f.tags["Title"] = [U("\u041f\u0435\u0441\u043d\u044f \u2013 \u65e5\u672c")]
f.tags["Author"] = [U("Gr\u00fcppe")]
f.tags["WM/AlbumTitle"] = [U("\u00c9t\u00e9")]
f.tags["WM/Track"] = [U("3")]
f.tags["WM/TrackNumber"] = [U("")]
f.tags["WM/Picture"] = [wm_picture("image/jpeg", "\u041e\u0431\u043b\u043e\u0436\u043a\u0430", JPG, 4)]
f.save()
PY

view "$OUT" "$OUT"/*.wma "$OUT"/*.wmv "$OUT"/*.asf

# MP4: AAC and ALAC audio, a video with AAC sound; atoms and pictures written by mutagen.
OUT=$DATA/mp4
rm -rf "$OUT"
mkdir -p "$OUT"
tone 0.5 8000 1 "$TMP/m8.wav"
$FF -i "$TMP/s22.wav" -c:a aac -b:a 32k -metadata title="Plain Title" -metadata artist="Plain Artist" \
    -metadata album="Plain Album" -metadata date=2001 -metadata genre="Jazz" -metadata track=4 \
    -metadata comment="Plain comment" "$OUT/plain.m4a"
$FF -i "$TMP/s22.wav" -c:a aac -b:a 32k -map_metadata -1 "$OUT/tagged.m4a"
$FF -i "$TMP/m8.wav" -c:a aac -b:a 16k -map_metadata -1 "$OUT/mono.m4a"
$FF -i "$TMP/m8.wav" -c:a alac -map_metadata -1 "$OUT/alac.m4a"
movie 0.5 32x32 10 "$TMP/v05.mkv"
$FF -i "$TMP/v05.mkv" -i "$TMP/m8.wav" -c:v libx264 -preset ultrafast -c:a aac -b:a 16k -shortest \
    -metadata title="Video Title" "$OUT/video.mp4"

/usr/bin/python3 - "$OUT" "$TMP" <<'PY'
import os, sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm

out, tmp = sys.argv[1], sys.argv[2]
P = lambda name: os.path.join(out, name)
JPG = open(os.path.join(tmp, "cover.jpg"), "rb").read()
PNG = open(os.path.join(tmp, "cover.png"), "rb").read()

f = MP4(P("tagged.m4a"))
f["\xa9nam"] = ["Tagged \u00c9 Title"]
f["\xa9ART"] = ["\u041f\u0435\u0432\u0435\u0446"]
f["\xa9alb"] = ["Tagged Album"]
f["\xa9day"] = ["1999"]
f["\xa9cmt"] = ["A comment"]
f["\xa9lyr"] = ["First line\rSecond line"]
f["\xa9wrt"] = ["Carl Composer"]
f["cprt"] = ["2004 Label"]
f["\xa9too"] = ["Encoder Tool 1.0"]
f["\xa9gen"] = ["Rock"]
f["trkn"] = [(3, 12)]
f["tmpo"] = [120]
f["----:com.apple.iTunes:ORIGINALARTIST"] = [MP4FreeForm(b"Orig Performer")]
f["----:com.apple.iTunes:URL"] = [MP4FreeForm(b"http://example.org/x")]
f["covr"] = [MP4Cover(JPG, MP4Cover.FORMAT_JPEG), MP4Cover(PNG, MP4Cover.FORMAT_PNG)]
# Atoms the component does not model.
f["aART"] = ["Various"]
f["disk"] = [(1, 2)]
f["cpil"] = True
f["----:com.apple.iTunes:MOOD"] = [MP4FreeForm(b"calm")]
f.save()
PY

view "$OUT" "$OUT"/*.m4a "$OUT"/*.mp4

ls -l "$DATA"/asf "$DATA"/mp4
