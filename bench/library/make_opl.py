#!/usr/bin/env python3
"""Writes a list in the player's own format (.opl) shaped like a tagged music collection:
about ten tracks per album folder, forty per artist, unique titles and paths.
    make_opl.py OUT.opl COUNT [--root /home/user/Music] [--seed N]"""
import argparse
import random
import struct

GENRES = ["Jazz", "Rock", "Pop", "Electronic", "Classical", "Folk", "Blues", "Soul"]
ARTISTS = ["Nina Simone", "Miles Davis", "Ärzte", "Björk", "Radiohead", "Les Négresses Vertes",
           "坂本龍一", "Queen", "Orchestra", "Ensemble"]


def text(s):
    b = s.encode("utf-8", "surrogateescape")
    return struct.pack("<i", len(b)) + b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("count", type=int)
    ap.add_argument("--root", default="/home/user/Music")
    ap.add_argument("--seed", type=int, default=1234)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    with open(a.out, "wb") as f:
        f.write(b"\x04opl2")
        for i in range(a.count):
            album_no = i // 10
            artist_no = album_no // 4
            artist = f"{ARTISTS[artist_no % len(ARTISTS)]} {artist_no}"
            album = f"Album {album_no}"
            track = i % 10 + 1
            title = f"Song number {i} ({rng.choice(['live', 'studio', 'demo', 'remix'])})"
            path = f"{a.root}/{artist}/{album}/{track:02d} - {title}.mp3"
            rec = (text(artist) + text(title) + text(album) + text(GENRES[artist_no % 8])
                   + text(str(1960 + artist_no % 60)) + text(str(track)) + text(path)
                   + text(".mp3")
                   + struct.pack("<iii", 120 + rng.randrange(400), 2000000 + rng.randrange(8000000),
                                 0x50000000 + rng.randrange(0x10000000))
                   + b"\x00\x01\x00")
            f.write(rec)


if __name__ == "__main__":
    main()
