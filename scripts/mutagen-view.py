#!/usr/bin/python3
"""Prints how mutagen (and ffprobe, when present) read audio files, as one JSON object keyed by
file name. The reader fixtures keep this view beside them (mutagen.json) and the reader tests
run it on the files our components have saved.

    mutagen-view.py FILE...
"""
import json
import os
import struct
import subprocess
import sys

import mutagen.aac
import mutagen.apev2
import mutagen.flac
import mutagen.id3
import mutagen.monkeysaudio
import mutagen.musepack
import mutagen.oggflac
import mutagen.oggopus
import mutagen.oggspeex
import mutagen.oggvorbis
import mutagen.wavpack

import mediaview  # ASF, MP4, AVI, MPEG and WAV


def info_of(info, *names):
    out = {}
    for n in names:
        v = getattr(info, n, None)
        if v is not None:
            out[n] = v
    return out


def ape_view(path):
    try:
        tag = mutagen.apev2.APEv2(path)
    except mutagen.apev2.error:
        return None
    except ValueError as e:  # 8-bit text of an old tag
        return {"error": str(e)}
    items = {}
    for key, value in tag.items():
        if value.kind == mutagen.apev2.TEXT:
            items[key] = str(value)
        else:
            items[key] = "binary:%d" % len(value.value)
    return items


def ape_footer(path):
    """Version, size and flags of an APE footer at the end (before an ID3v1 tag)."""
    with open(path, "rb") as f:
        f.seek(0, 2)
        size = f.tell()
        end = size
        if size >= 128:
            f.seek(size - 128)
            if f.read(3) == b"TAG":
                end -= 128
        if end < 32:
            return None
        f.seek(end - 32)
        footer = f.read(32)
    if not footer.startswith(b"APETAGEX"):
        return None
    version, tagsize, count, flags = struct.unpack("<IIII", footer[8:24])
    return {"version": version, "size": tagsize, "count": count, "header": bool(flags & 0x80000000)}


def id3v1_view(path):
    with open(path, "rb") as f:
        f.seek(0, 2)
        if f.tell() < 128:
            return None
        f.seek(-128, 2)
        frames = mutagen.id3.ParseID3v1(f.read(128))
    if not frames:
        return None
    out = {}
    for key, frame in frames.items():
        out[key] = str(frame.text[0]) if hasattr(frame, "text") else str(frame)
    return out


def ffprobe_view(path):
    try:
        p = subprocess.run(["ffprobe", "-v", "error", "-print_format", "json", "-show_format",
                            "-show_streams", path], capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if p.returncode != 0:
        return None
    data = json.loads(p.stdout)
    streams = [s for s in data.get("streams", []) if s.get("codec_type") == "audio"]
    if not streams:
        return None
    s = streams[0]
    out = {"codec": s.get("codec_name"), "sample_rate": int(s.get("sample_rate", 0)),
           "channels": s.get("channels")}
    duration = s.get("duration") or data.get("format", {}).get("duration")
    if duration is not None:
        out["duration"] = float(duration)
    return out


# The Ogg mappings, tried in turn; Vorbis first, as it finds its stream beside a video stream.
OGG_CLASSES = {
    mutagen.oggvorbis.OggVorbis: "vorbis",
    mutagen.oggopus.OggOpus: "opus",
    mutagen.oggflac.OggFLAC: "flac",
    mutagen.oggspeex.OggSpeex: "speex",
}

STREAM_INFO = {
    ".ape": (mutagen.monkeysaudio.MonkeysAudioInfo, ("sample_rate", "channels", "length", "bits_per_sample", "version")),
    ".mpc": (mutagen.musepack.MusepackInfo, ("sample_rate", "channels", "length", "bitrate", "version")),
    ".wv": (mutagen.wavpack.WavPackInfo, ("sample_rate", "channels", "length", "bits_per_sample", "version")),
    ".aac": (mutagen.aac.AACInfo, ("sample_rate", "channels", "length", "bitrate")),
}


def view(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in mediaview.EXTENSIONS:
        return mediaview.view(path)
    out = {}
    try:
        if ext in (".ogg", ".opus"):
            f, first_error = None, None
            for cls in OGG_CLASSES:
                try:
                    f = cls(path)
                    break
                except mutagen.MutagenError as e:
                    first_error = first_error or e
            if f is None:
                raise first_error
            out["codec"] = OGG_CLASSES[cls]
            out["info"] = info_of(f.info, "sample_rate", "channels", "length", "bitrate")
            out["vendor"] = f.tags.vendor
            out["comments"] = [[k, v] for k, v in f.tags]
        elif ext == ".flac":
            f = mutagen.flac.FLAC(path)
            out["info"] = info_of(f.info, "sample_rate", "channels", "length", "bits_per_sample",
                                  "total_samples")
            if f.tags is not None:
                out["vendor"] = f.tags.vendor
                out["comments"] = [[k, v] for k, v in f.tags]
            out["blocks"] = [b.code for b in f.metadata_blocks]
            out["pictures"] = len(f.pictures)
        elif ext in STREAM_INFO:
            # The stream reader alone: the file classes also load the tags and give up on an
            # APE tag of 8-bit text.
            cls, names = STREAM_INFO[ext]
            with open(path, "rb") as fh:
                out["info"] = info_of(cls(fh), *names)
    except mutagen.MutagenError as e:
        out["error"] = str(e)
    if ext not in (".ogg", ".opus", ".flac"):
        ape = ape_view(path)
        if ape is not None:
            out["ape"] = ape
            out["ape_footer"] = ape_footer(path)
        v1 = id3v1_view(path)
        if v1 is not None:
            out["id3v1"] = v1
    probe = ffprobe_view(path)
    if probe is not None:
        out["ffprobe"] = probe
    return out


def main():
    # One line a file keeps the committed views easy to compare after a rerun.
    lines = [json.dumps(os.path.basename(p), ensure_ascii=False) + ": " +
             json.dumps(view(p), sort_keys=True, ensure_ascii=False) for p in sys.argv[1:]]
    print("{\n" + ",\n".join(lines) + "\n}")


if __name__ == "__main__":
    main()
