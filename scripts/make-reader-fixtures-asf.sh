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
# A 320 kbit/s stream, and one whose format block says lossless, 6 channels at 1.6 Mbit/s (no
# encoder for it here: the header of a WMA v2 file is patched below).
tone 0.5 44100 2 "$TMP/s44.wav"
$FF -i "$TMP/s44.wav" -c:a wmav2 -b:a 320k -metadata title="Loud Title" "$OUT/wma320.wma"
cp "$OUT/plain.wma" "$OUT/lossless6.wma"
cp "$OUT/video.wmv" "$OUT/video_tags.wmv"
$FF -i "$TMP/s22.wav" -c:a wmav2 -b:a 32k -map_metadata -1 "$OUT/track_order.wma"
$FF -i "$TMP/s22.wav" -c:a wmav2 -b:a 32k -map_metadata -1 "$OUT/track0.wma"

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

# WM/TrackNumber counts from 1 and comes first here; WM/Track counts from 0.
f = ASF(P("track_order.wma"))
f.tags["Title"] = [U("Track Order")]
f.tags["WM/TrackNumber"] = [D(5)]
f.tags["WM/Track"] = [D(3)]
f.save()
f = ASF(P("track0.wma"))
f.tags["WM/Track"] = [D(6)]
f.save()

f = ASF(P("video_tags.wmv"))
f.tags["WM/AlbumTitle"] = [U("Video Album")]
f.tags["WM/Genre"] = [U("Documentary")]
f.tags["WM/Year"] = [U("2007")]
f.tags["WM/TrackNumber"] = [U("2")]
f.save()

# Lossless format tag, 6 channels, 48 kHz, 200000 bytes/s and a matching maximum bitrate.
data = bytearray(open(P("lossless6.wma"), "rb").read())
stream = data.find(bytes.fromhex("9107DCB7B7A9CF118EE600C00C205365"))
audio = bytes.fromhex("409E69F84D5BCF11A8FD00805F5C442B")
assert stream > 0 and data[stream + 24:stream + 40] == audio
struct.pack_into("<HHII", data, stream + 78, 0x0163, 6, 48000, 200000)
props = data.find(bytes.fromhex("A1DCAB8C47A9CF118EE400C00C205365"))
struct.pack_into("<I", data, props + 100, 1600000)
open(P("lossless6.wma"), "wb").write(bytes(data))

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
# Codecs beside AAC and ALAC, and HE-AAC (below).
tone 0.5 48000 2 "$TMP/s48.wav"
tone 0.5 44100 1 "$TMP/m44.wav"
$FF -i "$TMP/s48.wav" -c:a ac3 -b:a 96k "$OUT/ac3.m4a"
$FF -i "$TMP/s48.wav" -c:a eac3 -b:a 96k "$OUT/eac3.mp4"
$FF -i "$TMP/m44.wav" -c:a flac -strict -2 "$OUT/flac.mp4"
$FF -i "$TMP/s48.wav" -c:a libopus -b:a 32k -strict -2 "$OUT/opus.mp4"
tone 0.5 22050 2 "$TMP/s22he.wav"
$FF -i "$TMP/s22he.wav" -c:a aac -b:a 24k "$OUT/he_aac.m4a"

/usr/bin/python3 - "$OUT" "$TMP" <<'PY'
import os, sys
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm

out, tmp = sys.argv[1], sys.argv[2]
P = lambda name: os.path.join(out, name)
JPG = open(os.path.join(tmp, "cover.jpg"), "rb").read()
PNG = open(os.path.join(tmp, "cover.png"), "rb").read()

# HE-AAC as encoders signal it to older decoders: the AAC core at 22,050 Hz, then the sync word
# of the extension with the SBR flag set and the output rate 44,100 Hz. ffmpeg's encoder writes
# the sync word with the flag clear; the stream itself is plain AAC, which decodes all the same.
d = bytearray(open(P("he_aac.m4a"), "rb").read())
k = d.find(bytes.fromhex("05808080051390"))
assert k > 0 and d[k + 7:k + 10] == bytes.fromhex("56e500"), d[k:k + 10].hex()
d[k + 9] = 0xA0  # flag 1, rate index 4
open(P("he_aac.m4a"), "wb").write(d)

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

# AVI: MPEG-4 video under handler codes of the table and one it lacks, with PCM, MP3 or no audio.
OUT=$DATA/avi
rm -rf "$OUT"
mkdir -p "$OUT"
movie 0.5 32x32 10 "$TMP/v05.mkv"
$FF -i "$TMP/v05.mkv" -i "$TMP/m8.wav" -c:v mpeg4 -vtag XVID -b:v 20k -c:a pcm_u8 -shortest "$OUT/xvid_pcm.avi"
$FF -i "$TMP/v05.mkv" -i "$TMP/m8.wav" -c:v mpeg4 -vtag DIVX -b:v 20k -c:a libmp3lame -b:a 8k -shortest "$OUT/divx_mp3.avi"
$FF -i "$TMP/v05.mkv" -c:v mpeg4 -b:v 20k -an "$OUT/fmp4_noaudio.avi"
# The muxer writes the metadata as an INFO list.
ffmpeg -hide_banner -loglevel error -y -i "$TMP/v05.mkv" -i "$TMP/m8.wav" -c:v mpeg4 -vtag XVID \
    -b:v 20k -c:a pcm_u8 -shortest -metadata title="Clip Title" -metadata artist="Clip Artist" \
    -metadata album="Clip Album" -metadata date="2006" -metadata genre="Documentary" \
    -metadata comment="Clip comment" -metadata track="3" "$OUT/info.avi"
view "$OUT" "$OUT"/*.avi

# MPEG: MPEG-1 and MPEG-2 program streams, elementary video streams, a VCD ".dat" file, and a
# stream whose group-of-pictures time code reads 01:02:03.
OUT=$DATA/mpeg
rm -rf "$OUT"
mkdir -p "$OUT"
tone 2 24000 1 "$TMP/m24.wav"
movie 2 32x32 25 "$TMP/v2.mkv"
$FF -i "$TMP/v2.mkv" -i "$TMP/m24.wav" -c:v mpeg1video -b:v 16k -c:a mp2 -b:a 8k -shortest -f mpeg "$OUT/mpeg1.mpg"
$FF -i "$TMP/v2.mkv" -i "$TMP/m24.wav" -c:v mpeg2video -b:v 16k -c:a mp2 -b:a 8k -shortest -f vob "$OUT/mpeg2.mpg"
# Audio at each sampling rate the header tables distinguish: 22,050 Hz (MPEG-2 low sampling
# frequency, 417-byte frames that hold sync-like bytes) and MPEG-1 at 32,000, 44,100 and 48,000 Hz.
movie 0.2 32x32 25 "$TMP/v02.mkv"
for c in "22050 1 64k lsf22_mono" "32000 1 32k rate32_mono" "44100 2 64k rate44_stereo" "48000 1 32k rate48_mono"; do
    set -- $c
    tone 0.2 "$1" "$2" "$TMP/a$1.wav"
    $FF -i "$TMP/v02.mkv" -i "$TMP/a$1.wav" -c:v mpeg1video -b:v 16k -c:a mp2 -b:a "$3" -shortest \
        -packetsize 512 -f mpeg "$OUT/$4.mpg"
done
$FF -i "$TMP/v2.mkv" -c:v mpeg1video -b:v 16k -f mpeg1video "$OUT/elementary.m1v"
$FF -i "$TMP/v2.mkv" -c:v mpeg2video -b:v 16k -f mpeg2video "$OUT/elementary.m2v"
$FF -f lavfi -i "testsrc=duration=0.4:size=32x32:rate=25" -c:v mpeg2video -b:v 16k -timecode 01:02:03:00 \
    -f mpeg2video "$OUT/timecode.m2v"
/usr/bin/python3 - "$OUT" <<'PY'
import os, struct, sys
out = sys.argv[1]
# A Video CD track: RIFF/CDXA around raw 2352-byte sectors of 2324 bytes of program stream.
ps = open(os.path.join(out, "mpeg1.mpg"), "rb").read()
sectors = b""
for i in range(0, len(ps), 2324):
    chunk = ps[i:i + 2324].ljust(2324, b"\0")
    sectors += b"\x00" + b"\xff" * 10 + b"\x00" + bytes(4) + b"\x01\x01\x62\x00\x01\x01\x62\x00" + chunk + bytes(4)
fmt = struct.pack("<HHIIHH", 0, 0, 0, 0, 0, 0) + b"\x00\x00\x00\x00"
riff = b"CDXA" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(sectors)) + sectors
open(os.path.join(out, "vcd.dat"), "wb").write(b"RIFF" + struct.pack("<I", len(riff)) + riff)
PY
view "$OUT" "$OUT"/*.mpg "$OUT"/*.m1v "$OUT"/*.m2v "$OUT"/*.dat

# WAV: PCM of 8, 16 and 24 bits, mono and stereo; chunks before and after "fmt "; an ID3 chunk;
# no data chunk at all.
OUT=$DATA/wav
rm -rf "$OUT"
mkdir -p "$OUT"
tone 0.1 8000 1 "$TMP/w8.wav"
tone 0.04 22050 2 "$TMP/w22.wav"
$FF -i "$TMP/w8.wav" -c:a pcm_u8 "$OUT/pcm8_mono.wav"
$FF -i "$TMP/w22.wav" -c:a pcm_s16le "$OUT/pcm16_stereo.wav"
$FF -i "$TMP/w22.wav" -c:a pcm_s24le "$OUT/pcm24_stereo.wav"
$FF -i "$TMP/w8.wav" -c:a pcm_s24le "$OUT/pcm24_mono.wav"
ffmpeg -hide_banner -loglevel error -y -i "$TMP/w8.wav" -c:a pcm_s16le -metadata title="Listed" "$OUT/list_after_fmt.wav"
cp "$OUT/pcm8_mono.wav" "$OUT/id3.wav"
# An INFO list from ffmpeg, and an ID3 chunk added by mutagen below whose title wins.
ffmpeg -hide_banner -loglevel error -y -i "$TMP/w8.wav" -c:a pcm_s16le -metadata title="Info Title" \
    -metadata artist="Info Artist" -metadata album="Info Album" -metadata date="2001" \
    -metadata genre="Trip-Hop" -metadata comment="Info comment" -metadata track="7" "$OUT/info_id3.wav"
/usr/bin/python3 - "$OUT" <<'PY'
import os, struct, sys
import mutagen.wave
from mutagen.id3 import TIT2
out = sys.argv[1]
P = lambda name: os.path.join(out, name)
w = mutagen.wave.WAVE(P("id3.wav"))
w.add_tags()
w.tags.add(TIT2(encoding=3, text="Wave Title"))
w.save()
w = mutagen.wave.WAVE(P("info_id3.wav"))
w.add_tags()
w.tags.add(TIT2(encoding=3, text="ID3 Title"))
w.save()

def chunks(data):
    pos, found = 12, []
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        found.append((cid, data[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return found

def riff(parts):
    body = b"WAVE" + b"".join(cid + struct.pack("<I", len(d)) + d + (b"\0" if len(d) & 1 else b"") for cid, d in parts)
    return b"RIFF" + struct.pack("<I", len(body)) + body

base = dict(chunks(open(P("pcm16_stereo.wav"), "rb").read()))
info = b"INFO" + b"ISFT" + struct.pack("<I", 5) + b"Hand\0" + b"\0"
open(P("list_before_fmt.wav"), "wb").write(riff([(b"LIST", info), (b"fmt ", base[b"fmt "]), (b"data", base[b"data"])]))
# INFO texts of an old editor in the legacy code page beside UTF-8 ones, after the samples.
def sub_chunk(cid, text):
    return cid + struct.pack("<I", len(text)) + text + (b"\0" if len(text) & 1 else b"")
legacy = b"INFO" + sub_chunk(b"INAM", b"Caf\xe9 Ol\xe9\0") + sub_chunk(b"IART", "Ærø".encode() + b"\0")
open(P("info_legacy.wav"), "wb").write(riff([(b"fmt ", base[b"fmt "]), (b"data", base[b"data"]), (b"LIST", legacy)]))
# No "data" chunk: the samples follow the format chunk without one.
nodata = riff([(b"fmt ", base[b"fmt "])])
nodata = nodata[:4] + struct.pack("<I", len(nodata) - 8 + len(base[b"data"])) + nodata[8:] + base[b"data"]
open(P("no_data_chunk.wav"), "wb").write(nodata)
PY
view "$OUT" "$OUT"/*.wav

ls -l "$DATA"/asf "$DATA"/mp4 "$DATA"/avi "$DATA"/mpeg "$DATA"/wav
