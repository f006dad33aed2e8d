"""Tag layouts no Debian tool writes, built byte by byte for the reader fixtures."""


def syncsafe(n):
    """A 28-bit size in four 7-bit bytes, as ID3v2 headers store it."""
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v1(title=b"", artist=b"", album=b"", year=b"", comment=b"", track=0, genre=255):
    """A 128-byte ID3v1 tag; a track number makes it ID3v1.1."""
    t = bytearray(128)
    t[0:3] = b"TAG"
    for off, width, val in ((3, 30, title), (33, 30, artist), (63, 30, album), (93, 4, year), (97, 30, comment)):
        t[off:off + len(val[:width])] = val[:width]
    if track:
        t[125], t[126] = 0, track
    t[127] = genre
    return bytes(t)
