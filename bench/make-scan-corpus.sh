#!/bin/bash
# Builds a collection of N media files (default 20000) for the scan benchmark: artist/album
# folders a few levels deep, every format the scanner catalogues that Debian's tools can make,
# tags varied per file, M3U and PLS playlists that name files of the collection, and a small
# cover picture in every album folder (not media, so not counted in N).
#
#     bench/make-scan-corpus.sh [N] [FOLDER]      (FOLDER defaults to /tmp/corvalis-scan-corpus)
#
# Sources are made once with ffmpeg, flac, wavpack and mpcenc (a second or two of low-rate
# audio, tiny video), then one python process copies them and writes the tags with mutagen.
# Left out, as nothing on Debian writes them: Monkey's Audio (.ape) and CD audio tracks (.cda,
# which exist only on a mounted audio CD).
set -euo pipefail

N=${1:-20000}
OUT=${2:-/tmp/corvalis-scan-corpus}
MARK=.corvalis-scan-corpus

. "$(dirname "$0")/corpus-folder.sh"
fresh_corpus_folder "$OUT" "$MARK"
FF="ffmpeg -hide_banner -loglevel error -y"
tone() { # seconds rate channels frequency out.wav
    $FF -f lavfi -i "sine=frequency=$4:duration=$1:sample_rate=$2" -ac "$3" -c:a pcm_s16le -fflags +bitexact -flags +bitexact "$5"
}
video() { # extra ffmpeg arguments... out
    $FF -f lavfi -i "testsrc=size=96x64:rate=25:duration=1" \
        -f lavfi -i "sine=frequency=330:duration=1:sample_rate=22050" -shortest "$@"
}

tone 1.5 22050 1 440 "$SRC/m22.wav"
tone 1.5 22050 2 523 "$SRC/s22.wav"
tone 1.5 32000 1 392 "$SRC/m32.wav"
tone 1.5 44100 2 349 "$SRC/s44.wav"
tone 1.0 8000 1 440 "$SRC/wav_8k_mono.wav"
tone 1.0 11025 2 660 "$SRC/wav_11k_stereo.wav"

$FF -i "$SRC/m22.wav" -c:a libmp3lame -b:a 32k "$SRC/mp3_cbr.mp3"
$FF -i "$SRC/s22.wav" -c:a libmp3lame -q:a 9 "$SRC/mp3_vbr.mp3"
$FF -i "$SRC/s44.wav" -c:a libmp3lame -b:a 64k "$SRC/mp3_44k.mp3"
$FF -i "$SRC/m22.wav" -c:a wmav2 -b:a 32k "$SRC/wma_mono.wma"
$FF -i "$SRC/s44.wav" -c:a wmav2 -b:a 48k "$SRC/wma_stereo.wma"
$FF -i "$SRC/m22.wav" -c:a aac -b:a 32k "$SRC/m4a_mono.m4a"
$FF -i "$SRC/s44.wav" -c:a aac -b:a 64k "$SRC/m4a_stereo.m4a"
$FF -i "$SRC/m22.wav" -c:a aac -b:a 32k -f adts "$SRC/aac_mono.aac"
$FF -i "$SRC/s44.wav" -c:a aac -b:a 48k -f adts "$SRC/aac_stereo.aac"
$FF -i "$SRC/m22.wav" -c:a libvorbis -q:a 0 "$SRC/ogg_mono.ogg"
$FF -i "$SRC/s44.wav" -c:a libvorbis -q:a 1 "$SRC/ogg_stereo.ogg"
flac --silent --force -o "$SRC/flac_mono.flac" "$SRC/m22.wav"
flac --silent --force -o "$SRC/flac_stereo.flac" "$SRC/s44.wav"
wavpack -q -y "$SRC/m22.wav" -o "$SRC/wv_mono.wv"
wavpack -q -y -b2.0 "$SRC/s44.wav" -o "$SRC/wv_hybrid.wv"
mpcenc --silent --overwrite --quality 1 "$SRC/m32.wav" "$SRC/mpc_mono.mpc"
mpcenc --silent --overwrite --quality 2 "$SRC/s44.wav" "$SRC/mpc_stereo.mpc"
video -c:v mpeg4 -b:v 64k -c:a libmp3lame -b:a 32k "$SRC/avi_mpeg4.avi"
video -c:v msmpeg4 -b:v 64k -c:a pcm_s16le "$SRC/avi_pcm.avi"
video -c:v wmv2 -b:v 64k -c:a wmav2 -b:a 32k -f asf "$SRC/avi_asf.avi"
video -c:v mpeg1video -b:v 128k -c:a mp2 -b:a 64k -f mpeg "$SRC/mpg_mpeg1.mpg"
video -c:v mpeg1video -b:v 128k -c:a mp2 -b:a 64k -ar 44100 -f vcd "$SRC/dat_vcd.dat"
video -c:v wmv2 -b:v 64k -c:a wmav2 -b:a 32k -f asf "$SRC/wmv_wmv2.wmv"
video -c:v libx264 -preset ultrafast -c:a aac -b:a 32k "$SRC/mp4_h264.mp4"
$FF -f lavfi -i "color=c=0x336699:size=32x32" -frames:v 1 "$SRC/cover.jpg"

/usr/bin/python3 - "$N" "$OUT" "$SRC" <<'EOF'
import os, random, shutil, sys, time
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TYER, TCON, TRCK, COMM, TPE2
from mutagen.asf import ASF
from mutagen.mp4 import MP4
from mutagen.apev2 import APEv2
from mutagen.oggvorbis import OggVorbis
from mutagen.flac import FLAC
from mutagen.wave import WAVE

total, out, src = int(sys.argv[1]), sys.argv[2], sys.argv[3]
rnd = random.Random(8)
t0 = time.time()

# Album formats, weighted roughly as a music collection holds them.
formats = [("mp3", 40), ("flac", 14), ("m4a", 9), ("ogg", 7), ("wma", 6), ("mpc", 4),
           ("wv", 4), ("aac", 4), ("wav", 3), ("mpp", 1), ("mp+", 1)]
videos = [("avi", 3), ("mpg", 2), ("mpeg", 1), ("wmv", 2), ("mp4", 2), ("dat", 1)]
sources = {
    "mp3": ["mp3_cbr.mp3", "mp3_vbr.mp3", "mp3_44k.mp3"],
    "flac": ["flac_mono.flac", "flac_stereo.flac"],
    "m4a": ["m4a_mono.m4a", "m4a_stereo.m4a"],
    "ogg": ["ogg_mono.ogg", "ogg_stereo.ogg"],
    "wma": ["wma_mono.wma", "wma_stereo.wma"],
    "mpc": ["mpc_mono.mpc", "mpc_stereo.mpc"], "mpp": ["mpc_mono.mpc"], "mp+": ["mpc_stereo.mpc"],
    "wv": ["wv_mono.wv", "wv_hybrid.wv"],
    "aac": ["aac_mono.aac", "aac_stereo.aac"],
    "wav": ["wav_8k_mono.wav", "wav_11k_stereo.wav"],
    "avi": ["avi_mpeg4.avi", "avi_pcm.avi", "avi_asf.avi"],
    "mpg": ["mpg_mpeg1.mpg"], "mpeg": ["mpg_mpeg1.mpg"], "dat": ["dat_vcd.dat"],
    "wmv": ["wmv_wmv2.wmv"], "mp4": ["mp4_h264.mp4"],
}
data = {name: open(os.path.join(src, name), "rb").read()
        for names in sources.values() for name in names}
cover = open(os.path.join(src, "cover.jpg"), "rb").read()

def pick(weighted):
    return rnd.choices([f for f, _ in weighted], [w for _, w in weighted])[0]

words = ["Blue", "Night", "River", "Stone", "Golden", "Silent", "Winter", "Fire", "Glass",
         "Paper", "Echo", "Iron", "Velvet", "Northern", "Hollow", "Electric", "Summer", "Ghost",
         "Café", "Straße", "Ærø", "Città", "O'Brien's", "Don't", "Łódź", "Zürich", "Mañana"]
genres = ["Rock", "Pop", "Jazz", "Blues", "Classical", "Electronic", "Folk", "Hip-Hop",
          "Metal", "Reggae", "Soul", "Country", "Ambient", "Punk", "Latin", "Techno"]

def phrase(n):
    return " ".join(rnd.choice(words) for _ in range(n))

def safe(s):
    return s.replace("/", "-")

def tag(path, ext, t):
    if ext == "mp3":
        id3 = ID3()
        id3.add(TIT2(encoding=rnd.choice([0, 1, 3]) if t["title"].isascii() else rnd.choice([1, 3]),
                     text=t["title"]))
        id3.add(TPE1(encoding=3, text=t["artist"]))
        id3.add(TALB(encoding=3, text=t["album"]))
        id3.add(TCON(encoding=3, text=t["genre"]))
        id3.add(TRCK(encoding=3, text="%d/%d" % (t["track"], t["tracks"])))
        if rnd.random() < 0.3:
            id3.add(COMM(encoding=3, lang="eng", desc="", text="ripped %d" % t["track"]))
        if rnd.random() < 0.2:
            id3.add(TPE2(encoding=3, text="Various Artists"))
        v = rnd.choice([3, 4])
        id3.add(TDRC(encoding=3, text=str(t["year"])) if v == 4 else TYER(encoding=3, text=str(t["year"])))
        id3.save(path, v2_version=v, v1=rnd.choice([0, 2]))
    elif ext in ("wma", "wmv"):
        f = ASF(path)
        f["Title"], f["Author"], f["WM/AlbumTitle"] = t["title"], t["artist"], t["album"]
        f["WM/Year"], f["WM/Genre"], f["WM/TrackNumber"] = str(t["year"]), t["genre"], str(t["track"])
        f.save()
    elif ext in ("m4a", "mp4"):
        f = MP4(path)
        f["\xa9nam"], f["\xa9ART"], f["\xa9alb"] = t["title"], t["artist"], t["album"]
        f["\xa9day"], f["\xa9gen"], f["trkn"] = str(t["year"]), t["genre"], [(t["track"], t["tracks"])]
        f.save()
    elif ext in ("mpc", "mpp", "mp+", "wv", "aac"):
        f = APEv2()
        f["Title"], f["Artist"], f["Album"] = t["title"], t["artist"], t["album"]
        f["Year"], f["Genre"], f["Track"] = str(t["year"]), t["genre"], str(t["track"])
        f.save(path)
    elif ext in ("ogg", "flac"):
        f = OggVorbis(path) if ext == "ogg" else FLAC(path)
        f["title"], f["artist"], f["album"] = t["title"], t["artist"], t["album"]
        f["date"], f["genre"], f["tracknumber"] = str(t["year"]), t["genre"], str(t["track"])
        f.save()
    elif ext == "wav":
        f = WAVE(path)
        f.add_tags()
        f.tags.add(TIT2(encoding=3, text=t["title"]))
        f.tags.add(TPE1(encoding=3, text=t["artist"]))
        f.tags.add(TALB(encoding=3, text=t["album"]))
        f.tags.add(TRCK(encoding=3, text=str(t["track"])))
        f.save()
    # AVI, MPEG and VCD files carry no tags.

made = 0
counts = {}
media = []       # (path, title) of audio made so far, for the playlists
playlists = []   # (folder, [(path, title)]) written at the end
album_no = 0

def write(path, payload):
    with open(path, "wb") as fh:
        fh.write(payload)

# The first albums take every format once, so that even a small N holds them all.
forced = [f for f, _ in formats] + [f for f, _ in videos]
while made < total:
    album_no += 1
    first = forced.pop(0) if forced else None
    kind = rnd.random() if first is None else (0.0 if first in dict(videos) else 0.5)
    year = rnd.randint(1960, 2024)
    if kind < 0.06:
        # Video clips: Videos/<Year>/<Event>/
        folder = os.path.join(out, "Videos", str(year), safe(phrase(2)) + " %d" % album_no)
        fmt_pool, artist = videos, "Videos"
    elif kind < 0.16:
        # Compilations, one level deeper: Various/Compilations/<Year>/<Album>/
        artist = "Various Artists"
        folder = os.path.join(out, "Various", "Compilations", str(year),
                              safe(phrase(2)) + " Vol. %d" % album_no)
        fmt_pool = formats
    else:
        artist_no = rnd.randint(1, max(1, total // 60))
        artist = "%s %d" % (phrase(2), artist_no)
        r = random.Random(artist_no)
        initial = chr(ord("A") + r.randrange(26))
        folder = os.path.join(out, "Music", initial, safe(artist),
                              "%s (%d)" % (safe(phrase(2)), year))
        fmt_pool = formats
    album = os.path.basename(folder)
    ext = first or pick(fmt_pool)
    tracks = min(rnd.randint(6, 16) if first is None else 3, total - made)
    discs = 2 if tracks >= 12 and rnd.random() < 0.25 else 1
    os.makedirs(folder, exist_ok=True)
    if artist != "Videos":
        write(os.path.join(folder, "cover.jpg"), cover)
    genre = rnd.choice(genres)
    album_files = []
    for n in range(1, tracks + 1):
        sub = folder if discs == 1 else os.path.join(folder, "CD%d" % (1 + (n - 1) * 2 // tracks))
        os.makedirs(sub, exist_ok=True)
        title = phrase(rnd.randint(1, 4))
        source = rnd.choice(sources[ext]) if first is None else sources[ext][(n - 1) % len(sources[ext])]
        name = "%02d - %s.%s" % (n, safe(title), ext)
        if rnd.random() < 0.03:
            name = name[:-len(ext)] + ext.upper()
        path = os.path.join(sub, name)
        write(path, data[source])
        t = dict(title=title, artist=artist if artist != "Various Artists" else "%s %d" % (phrase(2), n),
                 album=album, year=year, genre=genre, track=n, tracks=tracks, source=source)
        tag(path, ext, t)
        counts[ext] = counts.get(ext, 0) + 1
        made += 1
        album_files.append((path, title))
        if artist != "Videos":
            media.append((path, title))
    # An album playlist for about every fifth album, while room remains in N.
    if artist != "Videos" and made < total and rnd.random() < 0.2:
        playlists.append((folder, album_files, "album"))
        made += 1

# A Playlists folder with mixes over the whole collection, taking their places from album
# playlists so that the total stays N.
mixes = min(len(playlists) // 4, 40)
for i in range(mixes):
    picks = rnd.sample(media, min(len(media), rnd.randint(10, 40)))
    playlists[i] = (os.path.join(out, "Playlists"), picks, "mix")

for i, (folder, entries, kind) in enumerate(playlists):
    os.makedirs(folder, exist_ok=True)
    pls = i % 5 in (1, 3)
    base = "%s %d" % ("Mix" if kind == "mix" else "Album", i)
    lines = []
    for k, (path, title) in enumerate(entries, 1):
        style = rnd.random()
        if style < 0.5:
            ref = os.path.relpath(path, folder)           # relative, forward slashes
        elif style < 0.8:
            ref = os.path.relpath(path, folder).replace("/", "\\")   # Windows separators
        else:
            ref = path                                      # absolute
        if pls:
            lines += ["File%d=%s" % (k, ref), "Title%d=%s" % (k, title), "Length%d=2" % k]
        else:
            lines += ["#EXTINF:2,%s" % title, ref]
    if pls:
        name_line = "PlaylistName=%s\n" % base if i % 10 != 1 else ""
        text = "[playlist]\n" + name_line + "\n".join(lines) + "\nNumberOfEntries=%d\nVersion=2\n" % len(entries)
        name = base + ".pls"
    else:
        text = "#EXTM3U\n" + "\n".join(lines) + "\n"
        name = base + ".m3u"
    with open(os.path.join(folder, name), "w", encoding="utf-8") as fh:
        fh.write(text)
    ext = name.rsplit(".", 1)[1]
    counts[ext] = counts.get(ext, 0) + 1

size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(out) for f in fs)
print("%d media files (%s) in %s, %.1f MB, %.1f s" % (
    sum(counts.values()), ", ".join("%s %d" % kv for kv in sorted(counts.items())), out,
    size / 1e6, time.time() - t0))
EOF
