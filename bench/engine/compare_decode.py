#!/usr/bin/env python3
"""Decode speed of `orvessa-tool decode` against `ffmpeg -i X -f wav` on the same MP3, OGG,
FLAC and WAV files. Prints the best of several runs for each and the ratio ours/ffmpeg
(at most 1.0 means we are at least as fast).

    bench/engine/compare_decode.py [BUILD_BIN_DIR] [SECONDS]
"""
import json, os, resource, shutil, subprocess, sys, tempfile, time

BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build/bin")
SECONDS = sys.argv[2] if len(sys.argv) > 2 else "180"
RUNS = 5


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def best(cmd):
    times = []
    for _ in range(RUNS):
        t = time.perf_counter()
        run(cmd)
        times.append(time.perf_counter() - t)
    return min(times)


def cpu_of_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def best_pair(ours_cmd, theirs_cmd):
    """Runs the two commands alternately, so a machine that gets busier or quieter weighs on
    both alike; returns the best wall and processor (user + system) seconds of each."""
    wall = {"ours": [], "theirs": []}
    cpu = {"ours": [], "theirs": []}
    for _ in range(RUNS):
        for who, cmd in (("ours", ours_cmd), ("theirs", theirs_cmd)):
            c, t = cpu_of_children(), time.perf_counter()
            run(cmd)
            wall[who].append(time.perf_counter() - t)
            cpu[who].append(cpu_of_children() - c)
    return {who: (min(wall[who]), min(cpu[who])) for who in wall}


def main():
    tool = os.path.join(BIN, "orvessa-tool")
    work = tempfile.mkdtemp(prefix="orv-decode-bench-")
    try:
        src = os.path.join(work, "src.wav")
        # Broadband, changing sound: encoders and decoders do real work on it.
        run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", SECONDS,
             "pinknoise", "tremolo", "3", "60", "vol", "0.5"])
        files = {"wav": src, "mp3": os.path.join(work, "a.mp3"), "ogg": os.path.join(work, "a.ogg"),
                 "flac": os.path.join(work, "a.flac")}
        run(["lame", "--quiet", "-V2", src, files["mp3"]])
        run(["oggenc", "-Q", "-q", "5", src, "-o", files["ogg"]])
        run(["flac", "-s", "-f", src, "-o", files["flac"]])
        out = os.path.join(work, "out.wav")
        results = {}
        for kind, f in files.items():
            ours = best([tool, "decode", f, "-o", out])
            theirs = best(["ffmpeg", "-v", "quiet", "-y", "-i", f, "-f", "wav", out])
            results[kind] = {"orvessa_s": round(ours, 4), "ffmpeg_s": round(theirs, 4),
                             "ratio": round(ours / theirs, 3)}
        print(json.dumps({"seconds_of_audio": float(SECONDS), "runs": RUNS, "results": results}, indent=2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
