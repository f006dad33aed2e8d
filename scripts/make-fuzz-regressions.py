#!/usr/bin/python3
"""Writes the hostile-structure inputs kept under fuzz/regressions/: files whose container walk
must stay bounded (box depth of MP4, metadata block count of FLAC, header object count of ASF)
and header values that must not overflow a row (an AVI stream of endless length). Rerun after
changing it."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "regressions")


def write(target, name, data):
    os.makedirs(os.path.join(ROOT, target), exist_ok=True)
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


def box(kind, body=b""):
    return struct.pack(">I", len(body) + 8) + kind + body


# An MP4 box tree 1000 levels deep.
deep = box(b"free")
for _ in range(1000):
    deep = box(b"moov", deep)
write("fuzz_mp4", "deep_boxes.m4a", box(b"ftyp", b"M4A \0\0\0\0M4A ") + deep)

# FLAC: STREAMINFO, then 6000 one-byte padding blocks before the last one.
streaminfo = bytes([0x10, 0x00, 0x10, 0x00]) + bytes(6) + bytes([0x0A, 0xC4, 0x40, 0xF0]) + bytes(20)
blocks = bytes([0x00, 0, 0, 34]) + streaminfo
blocks += (bytes([0x01, 0, 0, 1]) + b"\0") * 6000 + bytes([0x81, 0, 0, 1]) + b"\0"
write("fuzz_flac", "many_blocks.flac", b"fLaC" + blocks)

# ASF: a header declaring 5000 empty objects after its header object.
guid = bytes(range(16))
objects = (guid + struct.pack("<Q", 24)) * 5000
asf_guid = bytes.fromhex("3026b2758e66cf11a6d900aa0062ce6c")
header = asf_guid + struct.pack("<QIBB", 30 + len(objects), 5000, 1, 2)
write("fuzz_asf", "many_objects.wma", header + objects)

# AVI: a first stream of one frame in 2^32-1 ticks and 2^32-1 frames, whose length in seconds
# (about 1.8e19) is far beyond what a row holds.
avih = struct.pack("<14I", 0, 0, 0, 0, 0xFFFFFFFF, 0, 1, 0, 320, 240, 0, 0, 0, 0)
strh = b"vids" + b"DIVX" + struct.pack("<IHHIII", 0, 0, 0, 0, 0xFFFFFFFF, 1) + bytes(24)
strl = b"strl" + b"strh" + struct.pack("<I", len(strh)) + strh
hdrl = b"hdrl" + b"avih" + struct.pack("<I", len(avih)) + avih + b"LIST" + struct.pack("<I", len(strl)) + strl
body = b"AVI " + b"LIST" + struct.pack("<I", len(hdrl)) + hdrl
write("fuzz_avi", "endless_stream.avi", b"RIFF" + struct.pack("<I", len(body)) + body)
