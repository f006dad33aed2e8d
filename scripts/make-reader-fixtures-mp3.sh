#!/bin/sh
# Makes the MPEG audio / ID3 / Lyrics3 fixtures in tests/data/readers/mp3/ with ffmpeg, lame and
# mutagen, and records mutagen's reading of every fixture in mutagen.json beside them. Lyrics3
# blocks, VBRI headers, ID3v2.2 tags and the odd ID3v2 layouts (unsynchronisation, compressed
# frames, extended headers, damaged frames) have no tool that writes them and are built here
# byte by byte. Rerun after changing it and commit the results.
set -eu
cd "$(dirname "$0")/.."
OUT=tests/data/readers/mp3
mkdir -p "$OUT"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

FF="ffmpeg -hide_banner -loglevel error -y -fflags +bitexact"
tone() { # seconds rate channels file
    $FF -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=$2" -ac "$3" "$4"
}

# MPEG streams of every kind the analysis distinguishes; no tags unless named.
tone 0.3 44100 2 "$TMP/s44.wav"
tone 0.3 22050 1 "$TMP/m22.wav"
tone 0.5 8000 1 "$TMP/m8.wav"
tone 2 44100 2 "$TMP/s44long.wav"
tone 2 22050 1 "$TMP/m22mid.wav"
tone 5 22050 1 "$TMP/m22long.wav"
$FF -i "$TMP/s44.wav" -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -map_metadata -1 "$OUT/cbr128_bare.mp3"
$FF -i "$TMP/s44.wav" -c:a libmp3lame -b:a 128k -id3v2_version 0 -map_metadata -1 "$OUT/cbr128_info.mp3"
$FF -i "$TMP/m22.wav" -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 -map_metadata -1 "$OUT/mpeg2_mono_bare.mp3"
$FF -i "$TMP/m8.wav" -c:a libmp3lame -b:a 16k -write_xing 0 -id3v2_version 0 -map_metadata -1 "$OUT/mpeg25_bare.mp3"
$FF -i "$TMP/s44.wav" -c:a mp2 -b:a 128k -id3v2_version 0 -map_metadata -1 -f mp2 "$OUT/layer2.mp2"
lame --quiet -V 9 "$TMP/s44long.wav" "$OUT/lame_vbr.mp3"
lame --quiet -V 9 -m m "$TMP/m22mid.wav" "$OUT/lame_vbr_mpeg2_mono.mp3"
lame --quiet -b 32 -t "$TMP/m22long.wav" "$OUT/lame_cbr_long.mp3"
$FF -f lavfi -i "color=c=red:s=8x8" -frames:v 1 "$OUT/cover.jpg"
# Ten seconds whose length a rounded average bitrate misjudges, and a constant 32 kbit/s stream
# whose "Info" frame needed a larger bitrate than the stream's.
tone 10 22050 1 "$TMP/m22ten.wav"
tone 10 44100 2 "$TMP/s44ten.wav"
$FF -i "$TMP/m22ten.wav" -c:a libmp3lame -q:a 2 -id3v2_version 0 -map_metadata -1 "$OUT/vbr_q2_10s.mp3"
$FF -i "$TMP/s44ten.wav" -c:a libmp3lame -b:a 32k -id3v2_version 0 -map_metadata -1 "$OUT/cbr32_info.mp3"

PYTHONPATH=scripts /usr/bin/python3 - "$OUT" <<'PY'
import json, os, struct, sys, zlib
from mutagen.id3 import (ID3, ID3NoHeaderError, TIT2, TPE1, TPE2, TALB, TYER, TDRC, TCON, COMM,
                         TRCK, TCOM, TOPE, TCOP, WXXX, TENC, TBPM, USLT, APIC, TPOS, TXXX, UFID,
                         PCNT, PRIV, POPM, Encoding)
import mutagen.mp3, mutagen.wave
from tagbytes import id3v1, syncsafe

out = sys.argv[1]
P = lambda name: os.path.join(out, name)

def read(name):
    with open(P(name), "rb") as f:
        return f.read()

def write(name, data):
    with open(P(name), "wb") as f:
        f.write(data)

def png():
    raw = b"\x00\xff\x00\x00"
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

PNG = png()
JPG = read("cover.jpg")
write("cover.png", PNG)
AUDIO = read("cbr128_bare.mp3")

def frame23(fid, body, flags=b"\x00\x00"):
    return fid.encode() + struct.pack(">I", len(body)) + flags + body

def frame24(fid, body, flags=b"\x00\x00"):
    return fid.encode() + syncsafe(len(body)) + flags + body

def frame22(fid, body):
    return fid.encode() + struct.pack(">I", len(body))[1:] + body

def tag(version, frames, flags=0, padding=64, ext=b""):
    body = ext + b"".join(frames) + b"\x00" * padding
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body

def lyrics3(fields):
    body = b"LYRICSBEGIN" + b"".join(fid + b"%05d" % len(data) + data for fid, data in fields)
    return body + b"%06d" % len(body) + b"LYRICS200"

# Full tag as the common taggers write it, with frames the component does not model.
def full_tag(version, enc, title):
    t = ID3()
    t.add(TIT2(encoding=enc, text=title))
    t.add(TPE1(encoding=enc, text="Ann Artist"))
    t.add(TPE2(encoding=enc, text="Various"))
    t.add(TALB(encoding=enc, text="The Album"))
    t.add(TDRC(encoding=enc, text="1999"))
    t.add(TCON(encoding=enc, text="(17)Rock"))
    t.add(COMM(encoding=enc, lang="eng", desc="", text="A comment"))
    t.add(COMM(encoding=enc, lang="eng", desc="iTunNORM", text=" 00000001 00000002"))
    t.add(TRCK(encoding=enc, text="3/12"))
    t.add(TCOM(encoding=enc, text="Carl Composer"))
    t.add(TOPE(encoding=enc, text="Orig Performer"))
    t.add(TCOP(encoding=enc, text="2001 Label"))
    t.add(WXXX(encoding=enc, desc="", url="http://example.org/x"))
    t.add(TENC(encoding=enc, text="Encoder Person"))
    t.add(TBPM(encoding=enc, text="120"))
    t.add(USLT(encoding=enc, lang="eng", desc="", text="First line\nSecond line"))
    t.add(APIC(encoding=enc, mime="image/png", type=3, desc="Front", data=PNG))
    t.add(APIC(encoding=enc, mime="image/jpeg", type=4, desc="Back", data=JPG))
    t.add(TPOS(encoding=enc, text="1/2"))
    t.add(TXXX(encoding=enc, desc="replaygain_track_gain", text="-6.50 dB"))
    t.add(UFID(owner="http://musicbrainz.org", data=b"0123-4567"))
    t.add(PCNT(count=42))
    t.add(PRIV(owner="org.example", data=b"\x00\x01\x02"))
    t.add(POPM(email="ann@example.org", rating=196, count=3))
    return t

def mutagen_tag(name, version, enc, title, audio=AUDIO, v1=0):
    write(name, audio)
    t = full_tag(version, enc, title)
    t.save(P(name), v2_version=version, v1=v1)

mutagen_tag("id3v23_latin1.mp3", 3, Encoding.LATIN1, "Caf\u00e9 Title")
mutagen_tag("id3v23_utf16.mp3", 3, Encoding.UTF16, "\u041f\u0440\u0438\u0432\u0435\u0442 \u2013 Title")
mutagen_tag("id3v24_utf8.mp3", 4, Encoding.UTF8, "\u65e5\u672c Title \u00e9")
mutagen_tag("id3v24_utf16be.mp3", 4, Encoding.UTF16BE, "Big \u00c9ndian")
mutagen_tag("id3v23_with_v1.mp3", 3, Encoding.LATIN1, "Both Tags", v1=2)

# A v2.4 tag with several values in one frame and a bare genre number.
write("id3v24_multi.mp3", AUDIO)
t = ID3()
t.add(TPE1(encoding=3, text=["One", "Two"]))
t.add(TCON(encoding=3, text=["17"]))
t.add(TIT2(encoding=3, text="Multi"))
t.save(P("id3v24_multi.mp3"), v2_version=4, v1=0)

# Encoding 0 holding Windows-1251 bytes, as taggers on Cyrillic systems wrote them.
def cp(s):
    return s.encode("cp1251")
write("id3v23_cp1251.mp3", tag(3, [frame23("TIT2", b"\x00" + cp("\u041f\u0435\u0441\u043d\u044f")),
                                    frame23("TPE1", b"\x00" + cp("\u0413\u0440\u0443\u043f\u043f\u0430"))]) +
      AUDIO + id3v1(title=cp("\u041f\u0435\u0441\u043d\u044f"), artist=cp("\u0413\u0440\u0443\u043f\u043f\u0430")))

# ID3v2.2, which no current tool writes.
v22 = [frame22("TT2", b"\x00Old Title"), frame22("TP1", b"\x01\xff\xfeO\x00l\x00d\x00 \x00A\x00\x00\x00"),
       frame22("TAL", b"\x00Old Album"), frame22("TYE", b"\x001987"), frame22("TCO", b"\x00(13)"),
       frame22("COM", b"\x00eng\x00Old comment"), frame22("TRK", b"\x005"),
       frame22("ULT", b"\x00eng\x00Old lyrics"), frame22("TCM", b"\x00Old Composer"),
       frame22("TPA", b"\x002/3"), frame22("PIC", b"\x00PNG\x03Cover\x00" + PNG)]
write("id3v22.mp3", tag(2, v22) + AUDIO)

# Unsynchronised v2.3 tag: the picture data and a Latin-1 title hold FF bytes.
frames = [frame23("TIT2", b"\x00Unsync \xff\xe0 Title"), frame23("TPE1", b"\x00Sync Artist"),
          frame23("APIC", b"\x00image/jpeg\x00\x03\x00" + JPG)]
body = b"".join(frames)
unsync = body.replace(b"\xff", b"\xff\x00")
write("id3v23_unsync.mp3", b"ID3\x03\x00\x80" + syncsafe(len(unsync) + 32) + unsync + b"\x00" * 32 + AUDIO)

# v2.4 with per-frame unsynchronisation and data-length indicator, and a zlib-compressed frame.
raw = b"\x00Unsync \xff\xe0 24"
f_unsync = frame24("TIT2", syncsafe(len(raw)) + raw.replace(b"\xff", b"\xff\x00"), b"\x00\x03")
text = b"\x00" + b"Compressed album " * 8
comp = zlib.compress(text)
f_comp = frame24("TALB", syncsafe(len(text)) + comp, b"\x00\x09")
write("id3v24_frameflags.mp3", tag(4, [f_unsync, f_comp, frame24("TPE1", b"\x03Plain")]) + AUDIO)

# v2.3 compressed frame (decompressed size in front) and an extended header with CRC.
text = b"\x00" + b"Packed title " * 6
f = frame23("TIT2", struct.pack(">I", len(text)) + zlib.compress(text), b"\x00\x80")
ext = struct.pack(">IHI", 10, 0x8000, 0) + b"\x00\x00\x00\x00"
write("id3v23_compressed_ext.mp3", tag(3, [f, frame23("TPE1", b"\x00Ext Artist")], flags=0x40, ext=ext) + AUDIO)

# v2.4 extended header (syncsafe size counting itself).
ext = syncsafe(6) + b"\x01\x00"
write("id3v24_ext.mp3", tag(4, [frame24("TIT2", b"\x03Ext 24")], flags=0x40, ext=ext) + AUDIO)

# A damaged frame whose size runs past the tag, followed by good frames.
frames = [frame23("TIT2", b"\x00Before"), b"TXXX" + struct.pack(">I", 0x7FFFFFF0) + b"\x00\x00" + b"\x00junk",
          frame23("TPE1", b"\x00After Damage")]
write("id3v23_damaged.mp3", tag(3, frames) + AUDIO)

# ID3v1 alone (mutagen writes ID3v1.1 with a track), a v1.0 tag with a full comment, and
# ID3v1 with a Lyrics3 v2 block.
write("id3v1_only.mp3", AUDIO)
t = ID3()
t.add(TIT2(encoding=0, text="V1 Title"))
t.add(TPE1(encoding=0, text="V1 Artist"))
t.add(TALB(encoding=0, text="V1 Album"))
t.add(TDRC(encoding=0, text="2004"))
t.add(COMM(encoding=0, lang="eng", desc="", text="V1 comment"))
t.add(TRCK(encoding=0, text="7"))
t.add(TCON(encoding=0, text="Jazz"))
t.save(P("id3v1_only.mp3"), v1=2)
with open(P("id3v1_only.mp3"), "rb") as f:
    d = f.read()
if d.startswith(b"ID3"):  # keep only the ID3v1 tag
    size = (d[6] << 21) | (d[7] << 14) | (d[8] << 7) | d[9]
    write("id3v1_only.mp3", d[10 + size:])
write("id3v10_fullcomment.mp3", AUDIO + id3v1(b"Ten", b"Artist 10", b"Album 10", b"1980",
                                              b"123456789012345678901234567890", 0, 8))
long_title = b"A Title Of Forty-Five Characters In Lyrics3.."
assert len(long_title) == 45
write("lyrics3.mp3", AUDIO + lyrics3([(b"IND", b"10"), (b"LYR", b"La la la\r\nLa la"),
                                      (b"ETT", long_title), (b"EAR", b"Lyrics Artist")]) +
      id3v1(long_title[:30], b"Lyrics Artist", b"Lyrics Album", b"2010", b"c", 4, 13))
write("lyrics3_damaged.mp3", AUDIO + b"LYRICSBEGIN" + b"LYR99999short" + b"%06d" % 24 + b"LYRICS200" +
      id3v1(b"Damaged L3", b"", b"", b"", b"", 0, 17))
write("id3v2_v1_lyrics3.mp3", read("id3v23_latin1.mp3") + lyrics3([(b"LYR", b"tail lyrics")]) +
      id3v1(b"Tail Title", b"Tail Artist", b"", b"", b"", 1, 0))

# A VBRI (Fraunhofer) header in the first frame of a bare stream, 32 bytes after its header.
first = bytearray(AUDIO[:417])
frames_total = len(AUDIO) // 417
vbri = b"VBRI" + struct.pack(">HHHII", 1, 0x0240, 75, len(AUDIO), frames_total) + b"\x00" * 8
first[36:36 + len(vbri)] = vbri
write("vbri.mp3", bytes(first) + AUDIO[417:])

# Free-text genres beside an ID3v1 tag, whose genre byte is 255 for them.
write("genre_freetext_v1.mp3", AUDIO)
t = ID3()
t.add(TIT2(encoding=3, text="Free Genre"))
t.add(TCON(encoding=3, text="Synthwave"))
t.save(P("genre_freetext_v1.mp3"), v2_version=3, v1=2)

# Only an APEv2 tag (before an ID3v1 tag that has fewer fields).
import mutagen.apev2
write("apev2_only.mp3", AUDIO)
a = mutagen.apev2.APEv2()
for k, v in (("Title", "Ape Title"), ("Artist", "Ape Artist"), ("Album", "Ape Album"),
             ("Year", "2011"), ("Track", "4/9"), ("Genre", "Trip-Hop")):
    a[k] = v
a.save(P("apev2_only.mp3"))
write("apev2_only.mp3", read("apev2_only.mp3") + id3v1(b"V1 Title", b"", b"", b"", b"V1 comment", 0, 255))

# An APE tag in front of a Lyrics3 v2 block and an ID3v1 tag.
write("apev2_lyrics3.mp3", AUDIO)
a = mutagen.apev2.APEv2()
for k, v in (("Title", "Ape Before Lyrics"), ("Artist", "Ape Artist"), ("Year", "2012")):
    a[k] = v
a.save(P("apev2_lyrics3.mp3"))
write("apev2_lyrics3.mp3", read("apev2_lyrics3.mp3") + lyrics3([(b"LYR", b"tail lyrics")]) +
      id3v1(b"V1 Title", b"V1 Artist", b"", b"", b"", 2, 255))

# A constant-bitrate stream without a VBR header whose APE tag carries a large cover.
write("cbr_apev2_cover.mp3", AUDIO)
a = mutagen.apev2.APEv2()
a["Title"] = "Covered"
a["Cover Art (Front)"] = mutagen.apev2.APEValue(b"cover.jpg\x00" + bytes(range(256)) * 160,
                                                mutagen.apev2.BINARY)
a.save(P("cbr_apev2_cover.mp3"))

# Junk before the stream that looks like a Layer I header; two ID3v2 tags in a row; a file that
# ends inside its first frame.
write("junk_before_audio.mp3", b"\x00" * 16 + b"\xff\xfe\x58\x00" + AUDIO)
write("two_id3v2.mp3", tag(3, [frame23("TIT2", b"\x00First Tag")]) +
      tag(4, [frame24("TIT2", b"\x03Second Tag")]) + AUDIO)
write("truncated_first_frame.mp3", AUDIO[:300])

# Genre numbers and lists, repeated frames, and ID3v2.2 names in an ID3v2.3 tag.
write("id3v23_genre12.mp3", tag(3, [frame23("TCON", b"\x00(12)")]) + AUDIO)
write("id3v24_genre_bare12.mp3", tag(4, [frame24("TCON", b"\x0012")]) + AUDIO)
write("id3v24_genre_list.mp3", tag(4, [frame24("TCON", b"\x0317\x00Electronic")]) + AUDIO)
write("id3v23_genre_groups.mp3", tag(3, [frame23("TCON", b"\x00(52)(53)")]) + AUDIO)
write("id3v23_two_tpe1.mp3", tag(3, [frame23("TPE1", b"\x00First Artist"), frame23("TIT2", b"\x00Twice"),
                                     frame23("TPE1", b"\x00Second Artist")]) + AUDIO)
write("id3v23_v22ids.mp3", tag(3, [frame23("TT2\x00", b"\x00Short Ids"), frame23("TP1\x00", b"\x00Short Artist"),
                                   frame23("TAL\x00", b"\x00Short Album")]) + AUDIO)

# Garbage, runs of FF, a tag larger than the file, a lone header.
write("garbage.bin", bytes((i * 37 + 11) & 0xFF for i in range(3000)))
write("ff_run.mp3", b"\xff" * 4000)
write("tag_larger_than_file.mp3", b"ID3\x03\x00\x00\x7f\x7f\x7f\x7f" + b"TIT2" + b"\x00" * 20)
write("empty.mp3", b"")

# WAV files: with an ID3 chunk written by mutagen, and without one.
PY

tone 0.1 8000 1 "$OUT/noid3.wav"
cp "$OUT/noid3.wav" "$OUT/id3chunk.wav"

PYTHONPATH=scripts /usr/bin/python3 - "$OUT" <<'PY'
import json, os, sys
import mutagen.mp3, mutagen.wave, mutagen.id3, mutagen.apev2
from mutagen.id3 import TIT2, TPE1, TCON, COMM, APIC, TXXX

out = sys.argv[1]
P = lambda name: os.path.join(out, name)

w = mutagen.wave.WAVE(P("id3chunk.wav"))
w.add_tags()
w.tags.add(TIT2(encoding=3, text="Wave Title"))
w.tags.add(TPE1(encoding=1, text="Wave Artist"))
w.tags.add(TCON(encoding=0, text="(8)Jazz"))
w.tags.add(TXXX(encoding=3, desc="MOOD", text="calm"))
w.save(v2_version=3)

def text_of(frame):
    if hasattr(frame, "url") and not hasattr(frame, "text"):
        return frame.url
    if isinstance(frame, (mutagen.id3.TextFrame,)) or hasattr(frame, "text"):
        t = frame.text
        return "/".join(str(x) for x in t) if isinstance(t, list) else str(t)
    return None

view = {}
for name in sorted(os.listdir(out)):
    if name == "mutagen.json" or name.endswith((".jpg", ".png")):
        continue
    entry = {"size": os.path.getsize(P(name))}
    try:
        f = mutagen.wave.WAVE(P(name)) if name.endswith(".wav") else mutagen.mp3.MP3(P(name))
        i = f.info
        entry["mpeg"] = {"bitrate": getattr(i, "bitrate", 0), "sample_rate": i.sample_rate,
                         "length": i.length, "channels": i.channels}
        if hasattr(i, "layer"):
            entry["mpeg"].update(version=i.version, layer=i.layer, mode=i.mode,
                                 bitrate_mode=int(i.bitrate_mode), encoder_info=i.encoder_info)
        tags = f.tags
    except Exception as e:
        entry["error"] = type(e).__name__
        tags = None
    if tags is not None and getattr(tags, "version", None):
        frames = {}
        for key, frame in tags.items():
            t = text_of(frame)
            if t is not None:
                frames[key] = t
        if "TCON" in tags:
            frames["genres"] = "/".join(tags["TCON"].genres)
        entry["id3"] = {"version": list(tags.version), "frames": frames,
                        "pictures": [{"mime": p.mime, "type": int(p.type), "desc": p.desc, "size": len(p.data)}
                                     for p in tags.getall("APIC")]}
    if not name.endswith(".wav"):
        try:
            ape = mutagen.apev2.APEv2(P(name))
            entry["ape"] = {k: str(v) for k, v in ape.items() if v.kind == mutagen.apev2.TEXT}
        except mutagen.apev2.error:
            pass
        with open(P(name), "rb") as fh:
            fh.seek(0, 2)
            if fh.tell() >= 128:
                fh.seek(-128, 2)
                v1 = mutagen.id3.ParseID3v1(fh.read(128))
                if v1:
                    entry["id3v1"] = {k: text_of(fr) for k, fr in v1.items()}
    view[name] = entry

with open(P("mutagen.json"), "w") as f:
    json.dump(view, f, indent=1, sort_keys=True, ensure_ascii=False)
    f.write("\n")
PY
rm -f "$OUT/cover.jpg.tmp"
ls -l "$OUT"
