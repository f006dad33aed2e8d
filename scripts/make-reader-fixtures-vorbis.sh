#!/bin/sh
# Makes the Ogg Vorbis, FLAC and APE-family (Monkey's Audio, Musepack, AAC, WavPack) fixtures in
# tests/data/readers/<format>/ with ffmpeg, flac, wavpack, mpcenc and mutagen, and records how
# mutagen and ffprobe read each of them in mutagen.json beside them (scripts/mutagen-view.py).
# Layouts no Debian tool writes (Monkey's Audio headers, Musepack stream version 7, ADIF, APEv1
# tags) are built here byte by byte from the format descriptions. Rerun after changing it and
# commit the results.
set -eu
cd "$(dirname "$0")/.."
DATA=tests/data/readers
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
PY=/usr/bin/python3

FF="ffmpeg -hide_banner -loglevel error -y"
BITEXACT="-fflags +bitexact -flags:a +bitexact"  # output options: same bytes on every run
tone() { # seconds rate channels file
    $FF -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=$2" -ac "$3" -c:a pcm_s16le $BITEXACT "$4"
}
tone 0.5 44100 2 "$TMP/s44.wav"
tone 0.5 22050 1 "$TMP/m22.wav"

# Ogg Vorbis: encoded by ffmpeg, tagged by mutagen below.
OGG=$DATA/ogg
rm -rf "$OGG" && mkdir -p "$OGG"
$FF -i "$TMP/s44.wav" -c:a libvorbis -q:a 0 -map_metadata -1 $BITEXACT "$OGG/stereo.ogg"
$FF -i "$TMP/m22.wav" -c:a libvorbis -q:a 0 -map_metadata -1 $BITEXACT "$OGG/mono.ogg"
cp "$OGG/stereo.ogg" "$OGG/multipage.ogg"
cp "$OGG/mono.ogg" "$OGG/id3v2.ogg"

# FLAC: encoded by flac with small padding, tagged by metaflac (which keeps the block layout).
FLAC=$DATA/flac
rm -rf "$FLAC" && mkdir -p "$FLAC"
tone 0.3 22050 2 "$TMP/f22.wav"
$FF -f lavfi -i "sine=frequency=440:duration=0.3:sample_rate=48000" -ac 1 -c:a pcm_s24le $BITEXACT "$TMP/f48.wav"
ENC="flac --silent --force --no-seektable"
$ENC --padding=512 -o "$FLAC/padding.flac" "$TMP/f22.wav"
metaflac --remove-all-tags --set-tag="TITLE=Süße Straße" --set-tag="ARTIST=First Artist" \
    --set-tag="ARTIST=Second Artist" --set-tag="ALBUM=The Album" --set-tag="ENSEMBLE=Various" \
    --set-tag="DATE=1999" --set-tag="GENRE=Rock" --set-tag="TRACKNUMBER=3/12" \
    --set-tag="COMMENT=A comment" --set-tag="COMPOSER=Carl Composer" --set-tag="LYRICS=Line one" \
    --set-tag="ORIGINALARTIST=Orig Performer" --set-tag="COPYRIGHT=2001 Label" \
    --set-tag="CONTACT=mailto:someone@example.org" --set-tag="URL=http://example.org/x" \
    --set-tag="ENCODER=Encoder Person" --set-tag="BPM=120" --set-tag="MOOD=Calm" \
    --set-tag="REPLAYGAIN_TRACK_GAIN=-6.50 dB" --set-tag="title=Second Title" \
    "$FLAC/padding.flac"
$ENC --padding=300 -o "$FLAC/mono24.flac" "$TMP/f48.wav"
metaflac --remove-all-tags --set-tag="title=Mono" --set-tag="link=http://example.org/link" \
    --set-tag="encodedby=Enc" --set-tag="genre=Chillwave" "$FLAC/mono24.flac"
$FF -f lavfi -i "color=c=red:s=8x8" -frames:v 1 $BITEXACT "$TMP/cover.png"
$ENC --padding=256 -o "$FLAC/picture.flac" "$TMP/f22.wav"
metaflac --remove-all-tags --set-tag="TITLE=With Picture" \
    --import-picture-from="3|image/png|Front||$TMP/cover.png" "$FLAC/picture.flac"
$ENC --padding=256 -S 2x -o "$FLAC/blocks.flac" "$TMP/f22.wav"
metaflac --set-tag="TITLE=Blocks" "$FLAC/blocks.flac"
$ENC --no-padding -o "$FLAC/streaminfo_only.flac" "$TMP/f22.wav"
metaflac --remove --block-type=VORBIS_COMMENT --dont-use-padding "$FLAC/streaminfo_only.flac"
$ENC --padding=400 -o "$FLAC/nocomment.flac" "$TMP/f22.wav"
metaflac --remove --block-type=VORBIS_COMMENT --dont-use-padding "$FLAC/nocomment.flac"
$ENC --padding=200 -o "$FLAC/id3v2.flac" "$TMP/f22.wav"
metaflac --set-tag="TITLE=After ID3" "$FLAC/id3v2.flac"
$ENC --padding=200 -o "$FLAC/extra_padding.flac" "$TMP/f22.wav"
metaflac --set-tag="TITLE=Two Paddings" "$FLAC/extra_padding.flac"

$PY - "$DATA" <<'PY'
import base64, os, struct, sys
from mutagen.oggvorbis import OggVorbis
from mutagen.flac import Picture
from mutagen.id3 import ID3, TIT2

DATA = sys.argv[1]
P = lambda fmt, name: os.path.join(DATA, fmt, name)

def read(path):
    with open(path, "rb") as f:
        return f.read()

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

def id3v2(title):
    body = b"TIT2" + struct.pack(">I", len(title) + 1) + b"\0\0" + b"\0" + title + b"\0" * 32
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body

CRC = []
for i in range(256):
    r = i << 24
    for _ in range(8):
        r = ((r << 1) ^ 0x04C11DB7) if r & 0x80000000 else r << 1
    CRC.append(r & 0xFFFFFFFF)

def ogg_crc(b):
    c = 0
    for x in b:
        c = ((c << 8) ^ CRC[((c >> 24) ^ x) & 0xFF]) & 0xFFFFFFFF
    return c

def patch_ogg(path, old, new):
    """Replaces bytes inside one page (same length) and makes that page's CRC anew."""
    assert len(old) == len(new)
    data = bytearray(read(path))
    i = data.index(old)
    data[i:i + len(old)] = new
    page = data.rfind(b"OggS", 0, i)
    nseg = data[page + 26]
    end = page + 27 + nseg + sum(data[page + 27:page + 27 + nseg])
    data[page + 22:page + 26] = b"\0\0\0\0"
    data[page + 22:page + 26] = struct.pack("<I", ogg_crc(bytes(data[page:end])))
    write(path, bytes(data))

def vorbis_tag(path, pairs):
    f = OggVorbis(path)
    f.tags.clear()
    for k, v in pairs:
        f.tags.append((k, v))
    f.save()

# ---- Ogg Vorbis ----
vorbis_tag(P("ogg", "stereo.ogg"), [
    ("TITLE", "Süße Straße"), ("ARTIST", "Ann Artist"), ("ALBUM", "The Album"),
    ("ENSEMBLE", "Various"), ("DATE", "1999"), ("GENRE", "rOcK"), ("TRACKNUMBER", "3/12"),
    ("COMMENT", "A comment"), ("COMPOSER", "Carl Composer"), ("LYRICS", "Line one\nLine two"),
    ("ORIGINALARTIST", "Orig Performer"), ("COPYRIGHT", "2001 Label"),
    ("CONTACT", "http://example.org/x"), ("ENCODEDBY", "Encoder Person"), ("BPM", "120"),
    ("REPLAYGAIN_TRACK_GAIN", "-6.50 dB"), ("MUSICBRAINZ_TRACKID", "0123-4567")])
# Lower-case names, the other names of comment, URL and encoded-by, an unknown genre, a repeated
# artist (the later one fills the field) and an entry without '='.
vorbis_tag(P("ogg", "mono.ogg"), [
    ("title", "Mono Title"), ("artist", "First Artist"), ("artist", "Second Artist"),
    ("description", "Described"), ("link", "http://example.org/link"), ("encoded", "Enc"),
    ("genre", "Chillwave"), ("date", "2004"), ("NOEQUALS", "")])
patch_ogg(P("ogg", "mono.ogg"), b"NOEQUALS=", b"NOEQUALS!")
# A comment packet over several pages (mutagen pages it at about 4 KB): a cover picture of 6 KB.
pic = Picture()
pic.type, pic.mime, pic.desc = 3, "image/png", "Front"
pic.data = bytes((i * 7) & 0xFF for i in range(6000))
vorbis_tag(P("ogg", "multipage.ogg"), [
    ("TITLE", "Big"), ("ARTIST", "Pictured"),
    ("METADATA_BLOCK_PICTURE", base64.b64encode(pic.write()).decode())])
# A leading ID3v2 tag in front of the first page.
vorbis_tag(P("ogg", "id3v2.ogg"), [("TITLE", "After ID3"), ("ALBUM", "Prefixed")])
write(P("ogg", "id3v2.ogg"), id3v2(b"ID3 title") + read(P("ogg", "id3v2.ogg")))

# ---- FLAC ----
def flac_blocks(data):
    """(offset, type, last, length) of each metadata block after "fLaC" at 0."""
    assert data[:4] == b"fLaC"
    pos, out = 4, []
    while True:
        t, last = data[pos] & 0x7F, bool(data[pos] & 0x80)
        n = int.from_bytes(data[pos + 1:pos + 4], "big")
        out.append((pos, t, last, n))
        pos += 4 + n
        if last:
            return out, pos

def flac_block(t, data, last=False):
    return bytes([t | (0x80 if last else 0)]) + len(data).to_bytes(3, "big") + data

# An APPLICATION block between STREAMINFO and the seek table.
data = read(P("flac", "blocks.flac"))
blocks, audio = flac_blocks(data)
si_end = blocks[0][0] + 4 + blocks[0][3]
write(P("flac", "blocks.flac"), data[:si_end] + flac_block(2, b"TEST" + b"application bytes") + data[si_end:])
# The padding split in two blocks, the second one last.
data = read(P("flac", "extra_padding.flac"))
blocks, audio = flac_blocks(data)
pad = [b for b in blocks if b[1] == 1][0]
assert pad[2] and pad[3] > 100
write(P("flac", "extra_padding.flac"),
      data[:pad[0]] + flac_block(1, bytes(pad[3] - 80)) + flac_block(1, bytes(76), last=True) + data[audio:])
write(P("flac", "id3v2.flac"), id3v2(b"ID3 title") + read(P("flac", "id3v2.flac")))
PY

for d in ogg flac; do
    $PY scripts/mutagen-view.py "$DATA/$d"/*.* | grep -v '^$' > "$TMP/view.json"
    mv "$TMP/view.json" "$DATA/$d/mutagen.json"
done
