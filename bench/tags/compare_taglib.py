#!/usr/bin/env python3
"""Tag reading of `orvessa-tool info` against a small TagLib program, on the same files.

Makes (once, in the corpus folder) N tagged MP3 and N tagged Ogg Vorbis files: one short file
of each is encoded with lame and oggenc, then copied N times with a new tag each (the MP3
tags are built here as ID3v2.3, every other file with an ID3v1 tag too; the Ogg comments are
written by the TagLib program). Then, with the files in the page cache, it times one
`orvessa-tool info` process over all 2N files against one run of the TagLib program reading
title, artist, album and length of each, alternating, and prints JSON: milliseconds per file
(median of the runs) and the ratio of files per second, ours over TagLib's (2.0 or more means
at least twice as fast).

    bench/tags/compare_taglib.py [BUILD_BIN_DIR] [--files N] [--runs R] [--corpus DIR]
"""
import argparse, json, os, shutil, statistics, struct, subprocess, sys, tempfile, time

TAGLIB_PROGRAM = r"""
// Reads title, artist, album and length of every file named; "tag" mode writes comments.
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <cstdio>
#include <cstring>
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "tag") == 0) { // tag FILE TITLE ARTIST ALBUM YEAR TRACK
        TagLib::Ogg::Vorbis::File f(argv[2], false);
        TagLib::Ogg::XiphComment* t = f.tag();
        if (!t) return 1;
        t->setTitle(TagLib::String(argv[3], TagLib::String::UTF8));
        t->setArtist(TagLib::String(argv[4], TagLib::String::UTF8));
        t->setAlbum(TagLib::String(argv[5], TagLib::String::UTF8));
        t->setYear(unsigned(std::atoi(argv[6])));
        t->setTrack(unsigned(std::atoi(argv[7])));
        t->setGenre("Rock");
        return f.save() ? 0 : 1;
    }
    unsigned long total = 0;
    for (int i = 1; i < argc; ++i) {
        TagLib::FileRef ref(argv[i]);
        if (ref.isNull()) continue;
        if (TagLib::Tag* t = ref.tag())
            total += t->title().size() + t->artist().size() + t->album().size();
        if (TagLib::AudioProperties* p = ref.audioProperties()) total += p->lengthInMilliseconds();
    }
    std::printf("%lu\n", total);
    return 0;
}
"""


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v23(fields):
    frames = b""
    for fid, text in fields:
        raw = text.encode("latin-1", "strict") if all(ord(c) < 256 for c in text) else None
        body = (b"\x00" + raw) if raw is not None else (b"\x01\xff\xfe" + text.encode("utf-16-le"))
        frames += fid.encode() + struct.pack(">I", len(body)) + b"\x00\x00" + body
    padding = b"\x00" * 256
    return b"ID3\x03\x00\x00" + synchsafe(len(frames) + len(padding)) + frames + padding


def id3v1(title, artist, album, year, track, genre):
    def field(s, n):
        return s.encode("latin-1", "replace")[:n].ljust(n, b"\x00")
    return (b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) +
            field("", 28) + b"\x00" + bytes([track]) + bytes([genre]))


def make_corpus(folder, count, helper):
    stamp = os.path.join(folder, "done-%d" % count)
    if os.path.exists(stamp):
        return
    shutil.rmtree(os.path.join(folder, "files"), ignore_errors=True)
    os.makedirs(os.path.join(folder, "files"))
    wav = os.path.join(folder, "base.wav")
    base_mp3, base_ogg = os.path.join(folder, "base.mp3"), os.path.join(folder, "base.ogg")
    run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "4",
         "pluck", "C3", "pluck", "E3", "vol", "0.5"])
    run(["lame", "--quiet", "-V4", wav, base_mp3])
    run(["oggenc", "-Q", "-q", "3", wav, "-o", base_ogg])
    audio = open(base_mp3, "rb").read()
    for i in range(count):
        title, artist = "Title number %d \u2014 \u00fcn\u00efc\u00f8d\u00e9" % i, "Artist %d" % (i % 250)
        album, year, track = "Album %d" % (i % 900), str(1960 + i % 60), i % 20 + 1
        tag = id3v23([("TIT2", title), ("TPE1", artist), ("TALB", album), ("TRCK", str(track)),
                      ("TYER", year), ("TCON", "(17)")])
        tail = id3v1(title, artist, album, year, track, 17) if i % 2 else b""
        with open(os.path.join(folder, "files", "mp3_%05d.mp3" % i), "wb") as f:
            f.write(tag + audio + tail)
        ogg = os.path.join(folder, "files", "ogg_%05d.ogg" % i)
        shutil.copyfile(base_ogg, ogg)
        run([helper, "tag", ogg, title, artist, album, year, str(track)])
    open(stamp, "w").close()


def timed(cmd):
    """Wall and processor (user + system) seconds of one run, output thrown away."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("failed: %s" % cmd[0])
    return wall, usage.ru_utime + usage.ru_stime


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default=os.path.join(here, "../../build/bin"))
    ap.add_argument("--files", type=int, default=5000, help="files of each kind")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--corpus", default=os.path.join(tempfile.gettempdir(), "orvessa-taglib-bench"))
    a = ap.parse_args()
    tool = os.path.join(a.bin, "orvessa-tool")
    os.makedirs(a.corpus, exist_ok=True)
    helper = os.path.join(a.corpus, "taglib_read")
    src = helper + ".cpp"
    with open(src, "w") as f:
        f.write(TAGLIB_PROGRAM)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "taglib"], check=True,
                           capture_output=True, text=True).stdout.split()
    run(["g++", "-O2", "-o", helper, src] + flags)
    make_corpus(a.corpus, a.files, helper)
    files = sorted(os.path.join(a.corpus, "files", n) for n in os.listdir(os.path.join(a.corpus, "files")))
    for name in files:  # into the page cache
        with open(name, "rb") as f:
            f.read()
    ours_cmd, theirs_cmd = [tool, "info"] + files, [helper] + files
    timed(ours_cmd)
    timed(theirs_cmd)
    results = {"ours": [], "theirs": []}
    for _ in range(a.runs):
        for who, cmd in (("ours", ours_cmd), ("theirs", theirs_cmd)):
            results[who].append(timed(cmd))
    out = {"files": len(files), "runs": a.runs}
    for who, name in (("ours", "orvessa"), ("theirs", "taglib")):
        wall = statistics.median(w for w, _ in results[who])
        cpu = statistics.median(c for _, c in results[who])
        out[name] = {"ms_per_file": round(wall * 1000 / len(files), 4),
                     "cpu_ms_per_file": round(cpu * 1000 / len(files), 4),
                     "files_per_second": round(len(files) / wall)}
    out["ratio_files_per_second"] = round(out["orvessa"]["files_per_second"] /
                                          out["taglib"]["files_per_second"], 2)
    print(json.dumps(out, indent=2))


if __name__ == "__main__":
    main()
