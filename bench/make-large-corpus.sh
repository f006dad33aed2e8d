#!/bin/bash
# Builds a tree of large media files for the scan benchmark, where the readers' windows are a
# small part of each file: FLAC of about 30 MB, MP3 of about 14 MB, and videos of about 20 MB
# (MP4, AVI, MPEG, WMV), COUNT of each kind (default 12), tagged apart with mutagen.
#
#     bench/make-large-corpus.sh [COUNT] [FOLDER]  (FOLDER defaults to /tmp/corvalis-large-corpus)
#
# One source of each kind is encoded with ffmpeg and flac; the rest are copies retagged.
set -euo pipefail

COUNT=${1:-12}
OUT=${2:-/tmp/corvalis-large-corpus}
MARK=.corvalis-large-corpus

. "$(dirname "$0")/corpus-folder.sh"
fresh_corpus_folder "$OUT" "$MARK"
FF="ffmpeg -hide_banner -loglevel error -y"
# Loud noise barely compresses: six minutes of it make a FLAC of about 30 MB; noise in the
# pictures keeps the videos near their bit rates.
$FF -f lavfi -i "anoisesrc=duration=360:sample_rate=44100:amplitude=1:seed=3" -ac 2 \
    -c:a pcm_s16le "$SRC/noise.wav"
flac --silent --force -o "$SRC/big.flac" "$SRC/noise.wav"
$FF -i "$SRC/noise.wav" -c:a libmp3lame -b:a 320k "$SRC/big.mp3"
video() { # seconds out extra-arguments...
    local seconds=$1 out=$2
    shift 2
    $FF -f lavfi -i "testsrc=size=640x360:rate=25:duration=$seconds,noise=alls=40:allf=t" \
        -f lavfi -i "sine=frequency=330:duration=$seconds:sample_rate=44100" -shortest "$@" "$out"
}
video 40 "$SRC/big.mp4" -c:v libx264 -preset ultrafast -b:v 4M -c:a aac -b:a 128k
video 40 "$SRC/big.avi" -c:v mpeg4 -b:v 4M -c:a libmp3lame -b:a 128k
video 40 "$SRC/big.mpg" -c:v mpeg2video -b:v 4M -c:a mp2 -b:a 192k -f mpeg
video 40 "$SRC/big.wmv" -c:v wmv2 -b:v 4M -c:a wmav2 -b:a 128k -f asf

/usr/bin/python3 - "$COUNT" "$OUT" "$SRC" <<'EOF'
import os, shutil, sys
from mutagen.flac import FLAC
from mutagen.id3 import ID3, TALB, TIT2, TPE1, TRCK
from mutagen.mp4 import MP4
from mutagen.asf import ASF

count, out, src = int(sys.argv[1]), sys.argv[2], sys.argv[3]
for n in range(1, count + 1):
    album = os.path.join(out, "Music", "Artist %d" % n, "Album %d" % n)
    clips = os.path.join(out, "Videos", "Event %d" % n)
    os.makedirs(album)
    os.makedirs(clips)
    flac = os.path.join(album, "01 - Long Take %d.flac" % n)
    shutil.copyfile(os.path.join(src, "big.flac"), flac)
    f = FLAC(flac)
    f["title"], f["artist"], f["album"] = "Long Take %d" % n, "Artist %d" % n, "Album %d" % n
    f["tracknumber"] = "1"
    f.save()
    mp3 = os.path.join(album, "02 - Long Take %d.mp3" % n)
    shutil.copyfile(os.path.join(src, "big.mp3"), mp3)
    id3 = ID3()
    id3.add(TIT2(encoding=3, text="Long Take %d" % n))
    id3.add(TPE1(encoding=3, text="Artist %d" % n))
    id3.add(TALB(encoding=3, text="Album %d" % n))
    id3.add(TRCK(encoding=3, text="2"))
    id3.save(mp3, v2_version=4, v1=2)
    for ext in ("mp4", "avi", "mpg", "wmv"):
        path = os.path.join(clips, "Clip %d.%s" % (n, ext))
        shutil.copyfile(os.path.join(src, "big." + ext), path)
        if ext == "mp4":
            f = MP4(path)
            f["\xa9nam"] = "Clip %d" % n
            f.save()
        elif ext == "wmv":
            f = ASF(path)
            f["Title"] = "Clip %d" % n
            f.save()
size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(out) for f in fs)
print("%d media files in %s, %.0f MB" % (count * 6, out, size / 1e6))
EOF
