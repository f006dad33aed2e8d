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
# The other audio mappings, and Vorbis beside a Theora video stream, tagged by the encoder.
$FF -f lavfi -i "sine=frequency=440:duration=1.2:sample_rate=48000" -ac 2 -c:a libopus -b:a 32k \
    $BITEXACT -metadata title="Opus Title" -metadata artist="Opus Artist" "$OGG/opus.opus"
$FF -f lavfi -i "sine=frequency=440:duration=0.7:sample_rate=22050" -ac 1 -c:a flac $BITEXACT \
    -metadata title="FLAC in Ogg" -metadata genre="Ambient" -f ogg "$OGG/flac.ogg"
# FLAC in Ogg above 48 kHz (silence: a few bytes a frame), and with pages of up to three seconds,
# so that the last page begins further back than a Vorbis page would.
$FF -f lavfi -i "anullsrc=r=96000:cl=mono" -t 1.1 -sample_fmt s16 -c:a flac $BITEXACT \
    -metadata title="FLAC at 96 kHz" -f ogg "$OGG/flac_96k.ogg"
$FF -f lavfi -i "sine=frequency=440:duration=2:sample_rate=22050" -ac 1 -c:a flac $BITEXACT \
    -page_duration 3000000 -metadata title="Long pages" -f ogg "$OGG/flac_longpage.ogg"
$FF -f lavfi -i "sine=frequency=440:duration=1.9:sample_rate=16000" -ac 1 -c:a libspeex \
    $BITEXACT -metadata title="Speex Title" -metadata date="2003" "$OGG/speex.ogg"
$FF -f lavfi -i "testsrc=size=32x24:rate=10:duration=2.5" \
    -f lavfi -i "sine=frequency=440:duration=2.5:sample_rate=44100" -c:v libtheora -q:v 1 \
    -c:a libvorbis -q:a 0 -fflags +bitexact -flags +bitexact -metadata title="Theora Vorbis" \
    "$OGG/theora.ogg"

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
# Written to a pipe, the encoder cannot go back for the sample count: 0, "unknown".
$FF -i "$TMP/f22.wav" -c:a flac $BITEXACT -metadata title="Streamed" -f flac - > "$FLAC/unknown_length.flac"
# One title 400 times and artists met again (A, B, A, C): each value is shown once.
$ENC --padding=200 -o "$FLAC/repeats.flac" "$TMP/f22.wav"
set --
for _ in $(seq 400); do set -- "$@" --set-tag="TITLE=Loop"; done
metaflac --remove-all-tags "$@" --set-tag="ARTIST=A" --set-tag="ARTIST=B" --set-tag="ARTIST=A" \
    --set-tag="ARTIST=C" "$FLAC/repeats.flac"
$ENC --padding=200 -o "$FLAC/damaged_block.flac" "$TMP/f22.wav"
metaflac --set-tag="TITLE=Before Damage" --set-tag="ARTIST=Kept" "$FLAC/damaged_block.flac"

# APE family: Musepack (mpcenc, stream version 8), AAC (ffmpeg, ADTS), WavPack (wavpack 4 and 5);
# Monkey's Audio, Musepack 7 and earlier, ADIF and WavPack 3 are built below.
for d in ape mpc aac wavpack; do rm -rf "${DATA:?}/$d" && mkdir -p "$DATA/$d"; done
tone 0.3 44100 2 "$TMP/s44.wav"
tone 0.3 32000 1 "$TMP/m32.wav"
mpcenc --silent --overwrite --quality 1 "$TMP/s44.wav" "$DATA/mpc/sv8.mpc"
mpcenc --silent --overwrite --quality 1 "$TMP/m32.wav" "$DATA/mpc/sv8_mono.mpc"
$FF -i "$TMP/s44.wav" -c:a aac -b:a 64k $BITEXACT -f adts "$DATA/aac/adts.aac"
$FF -i "$TMP/m32.wav" -c:a aac -b:a 32k $BITEXACT -f adts "$DATA/aac/adts_mono.aac"
cp "$DATA/aac/adts.aac" "$DATA/aac/adts_id3v1.aac"
cp "$DATA/aac/adts.aac" "$DATA/aac/adts_id3v2.aac"
cp "$DATA/aac/adts.aac" "$DATA/aac/adts_ape_id3v1.aac"
wavpack -q -y "$TMP/s44.wav" -o "$DATA/wavpack/lossless.wv"
wavpack -q -y -h "$TMP/s44.wav" -o "$DATA/wavpack/lossless_high.wv"
wavpack -q -y -b3.0 "$TMP/s44.wav" -o "$DATA/wavpack/hybrid.wv"
wavpack -q -y "$TMP/m32.wav" -o "$DATA/wavpack/mono.wv"
cp "$DATA/wavpack/lossless.wv" "$DATA/wavpack/apev1_id3v1.wv"
# Through pipes, told to ignore the WAV header's length: the total stays "unknown" (all ones).
$FF -f lavfi -i "sine=frequency=440:duration=1.5:sample_rate=44100" -ac 2 -c:a pcm_s16le \
    $BITEXACT -f wav - | wavpack -q -y -i - -o - > "$DATA/wavpack/unknown_length.wv" 2>/dev/null
# DSD64 (2822400 Hz, 1 bit) from a DSF file written here: 0.1 s of a steady bit pattern.
$PY - "$TMP/dsd64.dsf" <<'PY'
import struct, sys
rate, channels, block = 2822400, 2, 4096
per_channel = rate // 10 // 8
blocks = -(-per_channel // block)
data = bytes((0x69, 0x96)[(i // 7) % 2] for i in range(block)) * (blocks * channels)
fmt = b"fmt " + struct.pack("<QIIIIIIQII", 52, 1, 0, 2, channels, rate, 1, per_channel * 8, block, 0)
chunk = b"data" + struct.pack("<Q", 12 + len(data)) + data
head = b"DSD " + struct.pack("<QQQ", 28, 28 + len(fmt) + len(chunk), 0)
open(sys.argv[1], "wb").write(head + fmt + chunk)
PY
wavpack -q -y "$TMP/dsd64.dsf" -o "$DATA/wavpack/dsd64.wv" 2>/dev/null

PYTHONPATH=scripts $PY - "$DATA" <<'PY'
import base64, os, shutil, struct, sys
from mutagen.oggvorbis import OggVorbis
from mutagen.flac import Picture
from mutagen.id3 import ID3, TIT2
from tagbytes import id3v1, syncsafe

DATA = sys.argv[1]
P = lambda fmt, name: os.path.join(DATA, fmt, name)

def read(path):
    with open(path, "rb") as f:
        return f.read()

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)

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

# A title 400 times and artists met again, as in repeats.flac.
shutil.copy(P("ogg", "mono.ogg"), P("ogg", "repeats.ogg"))
vorbis_tag(P("ogg", "repeats.ogg"), [("TITLE", "Loop")] * 400 + [
    ("ARTIST", "A"), ("ARTIST", "B"), ("ARTIST", "A"), ("ARTIST", "C")])

# Opus tags as a tagger writes them: a repeated artist and an album.
from mutagen.oggopus import OggOpus
f = OggOpus(P("ogg", "opus.opus"))
f.tags["ARTIST"] = ["Opus Artist", "Second Artist"]
f.tags["ALBUM"] = "Opus Album"
f.save()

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
# After the comment: a PICTURE block of length 0 followed by data, whose first byte reads as the
# invalid block type 127.
data = read(P("flac", "damaged_block.flac"))
blocks, audio = flac_blocks(data)
vc = [b for b in blocks if b[1] == 4][0]
vc_end = vc[0] + 4 + vc[3]
write(P("flac", "damaged_block.flac"), data[:vc_end] + flac_block(6, b"") + b"\x7f\x00\x00\x08picture?" + data[vc_end:])

# ---- APE tags ----
import random
from mutagen.apev2 import APEv2, APEValue, BINARY

rnd = random.Random(7)
def noise(n):
    return bytes(rnd.getrandbits(8) for _ in range(n))

def le16(v): return struct.pack("<H", v)
def le32(v): return struct.pack("<I", v)

FULL_APE = [("Title", "Süße Straße"), ("Artist", "Ann Artist"), ("Album", "The Album"),
            ("Track", "5/12"), ("Year", "1999"), ("Genre", "rOcK"), ("Comment", "A comment"),
            ("Copyright", "2001 Label"), ("Composer", "Carl Composer"),
            ("OrigArtist", "Orig Performer"), ("URL", "http://example.org/x"),
            ("EncodedBy", "Encoder Person"), ("Lyrics", "Line one\r\nLine two"), ("BPM", "120"),
            ("ENSEMBLE", "Various"), ("REPLAYGAIN_TRACK_GAIN", "-6.50 dB")]

def ape_v2(path, items, cover=False):
    """An APEv2 tag (header and footer) written by mutagen."""
    t = APEv2()
    for k, v in items:
        t[k] = v
    if cover:
        t["Cover Art (Front)"] = APEValue(b"front.png\0" + bytes(range(64)), BINARY)
    t.save(path)

def ape_v1(items, codec="cp1252"):
    """An APEv1 tag: footer only, version 1000, 8-bit texts with a terminating zero."""
    body = b""
    for k, v in items:
        value = v.encode(codec) + b"\0"
        body += le32(len(value)) + le32(0) + k.encode() + b"\0" + value
    return body + b"APETAGEX" + le32(1000) + le32(len(body) + 32) + le32(len(items)) + le32(0) + bytes(8)

V1 = id3v1(b"V1 Title", b"V1 Artist", b"V1 Album", b"2001", b"V1 comment", 7, 8)

def append(path, data):
    with open(path, "ab") as f:
        f.write(data)

# ---- Monkey's Audio: headers by hand, noise for frames ----
def wav_header(channels, rate, bits, data_bytes):
    align = channels * bits // 8
    return (b"RIFF" + le32(36 + data_bytes) + b"WAVE" + b"fmt " + le32(16) + le16(1) + le16(channels) +
            le32(rate) + le32(rate * align) + le16(align) + le16(bits) + b"data" + le32(data_bytes))

def mac_old(version, level, channels, rate, bits, frames, final):
    # Peak level and seek element count present (flags 4 and 16), then the WAV header.
    flags = 4 | 16 | (1 if bits == 8 else 8 if bits == 24 else 0)
    seek = 2
    head = (b"MAC " + le16(version) + le16(level) + le16(flags) + le16(channels) + le32(rate) +
            le32(44) + le32(0) + le32(frames) + le32(final) + le32(0) + le32(seek))
    frame_data = noise(1500)
    return head + wav_header(channels, rate, bits, 1000) + le32(len(head) + 44 + 8) * seek + frame_data

def mac_new(version, level, channels, rate, bits, frames, final, blocks):
    seek = 2
    frame_data = noise(1500)
    descriptor = (b"MAC " + le16(version) + le16(0) + le32(52) + le32(24) + le32(4 * seek) + le32(44) +
                  le32(len(frame_data)) + le32(0) + le32(0) + bytes(16))
    header = le16(level) + le16(0) + le32(blocks) + le32(final) + le32(frames) + le16(bits) + le16(channels) + le32(rate)
    start = 52 + 24 + 4 * seek + 44
    return descriptor + header + le32(start) + le32(start + 700) + wav_header(channels, rate, bits, 1000) + frame_data

APE = {
    "v399_normal.ape": mac_new(3990, 2000, 2, 44100, 16, 2, 30000, 73728 * 4),
    "v399_insane.ape": mac_new(3990, 5000, 1, 48000, 24, 1, 14400, 73728 * 4),
    "v397_extrahigh.ape": mac_old(3970, 4000, 2, 44100, 16, 2, 50000),
    "v393_high.ape": mac_old(3930, 3000, 1, 22050, 8, 3, 1000),
    "v380_extrahigh.ape": mac_old(3800, 4000, 2, 44100, 16, 4, 2000),
    "v380_fast.ape": mac_old(3800, 1000, 2, 44100, 24, 5, 100),
}
for name, data in APE.items():
    write(P("ape", name), data)
ape_v2(P("ape", "v399_normal.ape"), FULL_APE, cover=True)
append(P("ape", "v399_normal.ape"), V1)
ape_v2(P("ape", "v399_insane.ape"), [("Title", "Insane"), ("Track", "12")])
append(P("ape", "v397_extrahigh.ape"), ape_v1([("TITLE", "Café"), ("artist", "Ærø"), ("Track", "3"), ("Genre", "Jazz")]))
append(P("ape", "v393_high.ape"), V1)
write(P("ape", "v380_fast.ape"), id3v2(b"ID3 title") + read(P("ape", "v380_fast.ape")))

# ---- Musepack 7 and 5 by hand, 8 from mpcenc ----
def sv7(minor, frames, rate_index, midside):
    flags = (1 << 30 if midside else 0) | (31 << 24) | (rate_index << 16)
    return b"MP+" + bytes([minor << 4 | 7]) + le32(frames) + le32(flags) + bytes(16) + noise(2000)

def sv5(frames, midside):
    word = (160 << 23) | ((1 << 21) if midside else 0) | (5 << 11) | (31 << 6)
    return le32(word) + le32(frames) + noise(2000)

write(P("mpc", "sv7.mpc"), sv7(0, 40, 0, True))
write(P("mpc", "sv71_48k.mpc"), sv7(1, 30, 1, False))
write(P("mpc", "sv5.mpc"), sv5(25, False))
ape_v2(P("mpc", "sv8.mpc"), FULL_APE)
append(P("mpc", "sv8_mono.mpc"), V1)
ape_v2(P("mpc", "sv7.mpc"), [("Title", "Seven"), ("Track", "x/2")])

# ---- AAC: ADTS from ffmpeg, ADIF by hand ----
def bits_to_bytes(fields):
    bits = "".join(format(v, "0%db" % n) for n, v in fields)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))

def adif(bitrate, variable, profile, rate_index, cpe):
    fields = [(1, 0), (1, 0), (1, 0), (1, 1 if variable else 0), (23, bitrate), (4, 0)]
    if not variable:
        fields.append((20, 0))
    # program config element: tag, object type, rate, one front element, no others
    fields += [(4, 0), (2, profile - 1), (4, rate_index), (4, 1), (4, 0), (4, 0), (2, 0), (3, 0),
               (4, 0), (1, 0), (1, 0), (1, 0), (1, 1 if cpe else 0), (4, 0), (8, 0)]
    return b"ADIF" + bits_to_bytes(fields) + noise(3000)

write(P("aac", "adif.aac"), adif(64000, False, 2, 4, True))
append(P("aac", "adts_id3v1.aac"), V1)
write(P("aac", "adts_id3v2.aac"), id3v2(b"ID3 title") + read(P("aac", "adts_id3v2.aac")))
ape_v2(P("aac", "adts_ape_id3v1.aac"), FULL_APE)
append(P("aac", "adts_ape_id3v1.aac"), V1)
ape_v2(P("aac", "adts_mono.aac"), [("Title", "Only APE"), ("Artist", "Hidden")])

# ---- WavPack: 4 from wavpack, 3 by hand ----
ape_v2(P("wavpack", "lossless.wv"), FULL_APE, cover=True)
append(P("wavpack", "apev1_id3v1.wv"), ape_v1([("Title", "Olé"), ("Comment", "v1 tag"), ("Mood", "Süß")]) + V1)
ape_v2(P("wavpack", "mono.wv"), [("Artist", "Mono Artist")])
# A list value (parts separated by zero bytes) and the year as "Date", as Vorbis-minded taggers
# write them.
ape_v2(P("wavpack", "unknown_length.wv"), [("Title", "Streamed"), ("Artist", ["One", "Two"]),
                                           ("Genre", ["Rock", "Pop"]), ("Date", "2004-05-06")])
ape_v2(P("wavpack", "dsd64.wv"), [("Title", "One Bit")])

def wavpack3(channels, rate, bits, samples, lossy, flags):
    payload = noise(1800)
    block = b"wvpk" + le32(len(payload) + 28) + le16(3) + le16(lossy) + le16(flags) + le16(0) + le32(samples) + bytes(16)
    data = block + payload
    fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits // 8) + le16(channels * bits // 8) + le16(bits)
    body = b"WAVE" + b"fmt " + le32(16) + fmt + b"data" + le32(len(data)) + data
    return b"RIFF" + le32(len(body)) + body

write(P("wavpack", "v3_lossless.wv"), wavpack3(2, 44100, 16, 22050, 0, 0x10 | 0x8000))
ape_v2(P("wavpack", "v3_lossless.wv"), [("Title", "Version three")])
PY

for d in ogg flac ape mpc aac wavpack; do
    $PY scripts/mutagen-view.py "$DATA/$d"/*.* | grep -v '^$' > "$TMP/view.json"
    mv "$TMP/view.json" "$DATA/$d/mutagen.json"
done
