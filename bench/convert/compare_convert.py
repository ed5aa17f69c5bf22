#!/usr/bin/env python3
"""Converting ten 3-minute MP3 files with orvessa-tool convert against ffmpeg piped into the same
encoder with the same settings (one file after the other, as a script would), and to WAV
against `ffmpeg -i src out.wav`. Prints JSON: wall seconds per side and the ratio
(ours / peer) per format.

Usage: compare_convert.py BUILD_BIN_DIR [--files N] [--seconds S] [--runs R]
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

PEER_ENCODERS = {
    "mp3": lambda out: ["lame", "--quiet", "--alt-preset", "standard", "-", out],
    "ogg": lambda out: ["oggenc", "--quiet", "-q", "4", "-o", out, "-"],
    "flac": lambda out: ["flac", "-2", "-f", "-s", "-", "-o", out],
}


def make_sources(folder, count, seconds):
    files = []
    for i in range(count):
        wav = os.path.join(folder, "src%02d.wav" % i)
        mp3 = os.path.join(folder, "src%02d.mp3" % i)
        # Music-like content: two tones that move and some noise, so encoders have work to do.
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                        str(seconds), "sine", "%d-%d" % (200 + 37 * i, 2000 + 53 * i),
                        "sine", "%d" % (330 + 11 * i), "pinknoise", "vol", "0.3"],
                       check=True)
        subprocess.run(["lame", "--quiet", "-b", "192", wav, mp3], check=True)
        os.remove(wav)
        files.append(mp3)
    return files


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def ours(tool, files, fmt, dest):
    def run():
        r = subprocess.run([tool, "convert", *files, "--format", fmt, "--dest", dest],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 0:
            raise SystemExit("orvessa-tool failed: %s" % r.stderr.decode())
    return timed(run)


def peer(files, fmt, dest):
    def run():
        for f in files:
            base = os.path.join(dest, os.path.splitext(os.path.basename(f))[0] + "." + fmt)
            if fmt == "wav":
                subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", f, base], check=True)
                continue
            dec = subprocess.Popen(["ffmpeg", "-v", "error", "-i", f, "-f", "wav", "-"],
                                   stdout=subprocess.PIPE)
            enc = subprocess.run(PEER_ENCODERS[fmt](base), stdin=dec.stdout)
            dec.stdout.close()
            dec.wait()
            if enc.returncode != 0:
                raise SystemExit("peer encoder failed")
    return timed(run)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    tool = os.path.join(args[0], "orvessa-tool")
    count, seconds, runs = 10, 180, 1
    for name in ("--files", "--seconds", "--runs"):
        if name in args:
            value = int(args[args.index(name) + 1])
            if name == "--files":
                count = value
            elif name == "--seconds":
                seconds = value
            else:
                runs = value
    work = tempfile.mkdtemp(prefix="orv-bench-convert-")
    try:
        files = make_sources(work, count, seconds)
        result = {"files": count, "seconds_each": seconds, "cpus": os.cpu_count(), "formats": {}}
        for fmt in ("wav", "mp3", "ogg", "flac"):
            best_ours, best_peer = None, None
            for _ in range(runs):
                for side in ("peer", "ours"):
                    dest = os.path.join(work, "%s-%s" % (side, fmt))
                    shutil.rmtree(dest, ignore_errors=True)
                    os.makedirs(dest)
                    t = ours(tool, files, fmt, dest) if side == "ours" else peer(files, fmt, dest)
                    if side == "ours":
                        best_ours = t if best_ours is None else min(best_ours, t)
                    else:
                        best_peer = t if best_peer is None else min(best_peer, t)
                    shutil.rmtree(dest, ignore_errors=True)
            result["formats"][fmt] = {"ours_s": round(best_ours, 2), "peer_s": round(best_peer, 2),
                                      "ratio": round(best_ours / best_peer, 3)}
        print(json.dumps(result, indent=2))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
