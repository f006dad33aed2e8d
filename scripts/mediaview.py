"""What mutagen and ffprobe read in ASF, MP4, AVI, MPEG and WAV files, as JSON.

view(path) gives {"mutagen": {...}, "ffprobe": {...}}; scripts/mutagen-view.py hands these
extensions over to it. The fixture script records this view of every fixture beside them
(mutagen.json); the reader tests take it of files our writers produced, so the two tools judge
what we wrote.
"""
import io
import json
import os
import struct
import subprocess
import sys


def asf_view(path):
    import mutagen.asf
    import mutagen.id3
    f = mutagen.asf.ASF(path)
    attrs = {}
    pictures = 0
    id3_pictures = 0
    id3_frames = []
    for name, value in f.tags:
        if value.TYPE == mutagen.asf.BYTEARRAY:
            shown = "bytes:%d" % len(value.value)
        else:
            shown = str(value.value)
        attrs.setdefault(name, []).append([value.TYPE, shown])
        if name == "WM/Picture":
            pictures += 1
        if name == "ID3" and value.TYPE == mutagen.asf.BYTEARRAY:
            try:
                id3 = mutagen.id3.ID3(io.BytesIO(value.value))
                id3_pictures += len(id3.getall("APIC"))
                id3_frames += sorted(k for k in id3.keys() if not k.startswith("APIC"))
            except Exception:
                pass
    i = f.info
    return {"attrs": attrs, "pictures": pictures, "id3_pictures": id3_pictures, "id3_frames": id3_frames,
            "info": {"length": i.length, "sample_rate": i.sample_rate, "channels": i.channels,
                     "bitrate": i.bitrate}}


def mp4_view(path):
    import mutagen.mp4
    f = mutagen.mp4.MP4(path)
    tags = {}
    covers = []
    for key, value in (f.tags or {}).items():
        if key == "covr":
            covers = [{"format": int(c.imageformat), "size": len(c)} for c in value]
            continue
        if key.startswith("----"):
            shown = [bytes(v).decode("utf-8", "replace") for v in value]
        elif isinstance(value, list):
            shown = [list(v) if isinstance(v, tuple) else (v if isinstance(v, (int, bool)) else str(v))
                     for v in value]
        else:
            shown = value
        tags[key] = shown
    i = f.info
    return {"tags": tags, "covers": covers,
            "info": {"length": i.length, "sample_rate": i.sample_rate, "channels": i.channels,
                     "bitrate": i.bitrate, "codec": i.codec}}


def wav_view(path):
    import mutagen.wave
    i = mutagen.wave.WAVE(path).info
    return {"info": {"length": i.length, "sample_rate": i.sample_rate, "channels": i.channels,
                     "bits_per_sample": i.bits_per_sample, "bitrate": i.bitrate}}


def mutagen_view(path):
    ext = os.path.splitext(path)[1].lower()
    try:
        if ext == ".wav":
            return {"wav": wav_view(path)}
        if ext in (".wma", ".wmv", ".asf"):
            return {"asf": asf_view(path)}
        if ext in (".m4a", ".mp4"):
            return {"mp4": mp4_view(path)}
    except Exception as e:
        return {"error": type(e).__name__}
    return {}


def rate(text):
    if not text or text == "0/0":
        return 0.0
    num, _, den = text.partition("/")
    return float(num) / float(den or 1)


def ffprobe_view(path):
    try:
        # Elementary MPEG video has no time stamps: its frames are counted.
        count = ["-count_frames"] if path.lower().endswith((".m1v", ".m2v", ".mpg", ".dat")) else []
        out = subprocess.run(["ffprobe", "-v", "error"] + count + ["-show_format", "-show_streams", "-of", "json", path],
                             capture_output=True, check=True, timeout=60).stdout
    except Exception as e:
        return {"error": type(e).__name__}
    data = json.loads(out)
    streams = []
    for s in data.get("streams", []):
        entry = {"type": s.get("codec_type"), "codec": s.get("codec_name"), "tag": s.get("codec_tag_string"),
                 "duration": float(s.get("duration", 0) or 0)}
        if s.get("codec_type") == "audio":
            entry.update(sample_rate=int(s.get("sample_rate", 0)), channels=int(s.get("channels", 0)),
                         bits=int(s.get("bits_per_sample", 0)))
        elif s.get("codec_type") == "video":
            entry.update(width=int(s.get("width", 0)), height=int(s.get("height", 0)),
                         fps=rate(s.get("r_frame_rate")))
            if "nb_read_frames" in s:
                entry["frames"] = int(s["nb_read_frames"])
        if "bit_rate" in s:
            entry["bit_rate"] = int(s["bit_rate"])
        streams.append(entry)
    fmt = data.get("format", {})
    out = {"duration": float(fmt.get("duration", 0) or 0), "format": fmt.get("format_name"),
           "streams": streams}
    if fmt.get("tags"):
        out["tags"] = {k.lower(): v for k, v in fmt["tags"].items()}
    return out


EXTENSIONS = (".wma", ".wmv", ".asf", ".m4a", ".mp4", ".avi", ".mpg", ".mpeg", ".dat", ".m1v", ".m2v", ".wav")


def view(path):
    return {"mutagen": mutagen_view(path), "ffprobe": ffprobe_view(path)}
