#!/usr/bin/env python3
"""Processor time of Ogg Vorbis decoding: `orvessa-tool decode X.ogg -o -` against
`ffmpeg -i X.ogg -f wav -`, both writing WAV to /dev/null, on a few minutes of music-like
oggenc output (a plucked chord progression, and broadband noise under a tremolo). The two
run alternately; the script prints JSON with the median user + system seconds of each and
the ratio ours/ffmpeg (at most 1.0 means we use no more processor time than ffmpeg).

    bench/engine/compare_vorbis_cpu.py [BUILD_BIN_DIR] [SECONDS] [RUNS]
"""
import json, os, shutil, statistics, subprocess, sys, tempfile

BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build/bin")
SECONDS = sys.argv[2] if len(sys.argv) > 2 else "180"
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 7


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def cpu_of(cmd):
    """User + system seconds of one run with standard output going to /dev/null."""
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(cmd, stdout=null, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        sys.exit("failed: %s" % " ".join(cmd))
    return usage.ru_utime + usage.ru_stime


def main():
    tool = os.path.join(BIN, "orvessa-tool")
    work = tempfile.mkdtemp(prefix="orv-vorbis-bench-")
    try:
        sources = {
            "chords": ["synth", SECONDS, "pluck", "C3", "pluck", "E3", "pluck", "G3", "pluck", "C4",
                       "tremolo", "0.5", "40", "vol", "0.6"],
            "noise": ["synth", SECONDS, "pinknoise", "tremolo", "3", "60", "vol", "0.5"],
        }
        results = {}
        for name, synth in sources.items():
            wav, ogg = os.path.join(work, name + ".wav"), os.path.join(work, name + ".ogg")
            run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", wav] + synth)
            run(["oggenc", "-Q", "-q", "5", wav, "-o", ogg])
            os.remove(wav)
            ours_cmd = [tool, "decode", ogg, "-o", "-"]
            theirs_cmd = ["ffmpeg", "-v", "error", "-i", ogg, "-f", "wav", "-"]
            cpu_of(ours_cmd)  # warm-up, file into the page cache
            cpu_of(theirs_cmd)
            ours, theirs = [], []
            for _ in range(RUNS):
                ours.append(cpu_of(ours_cmd))
                theirs.append(cpu_of(theirs_cmd))
            o, t = statistics.median(ours), statistics.median(theirs)
            ratios = sorted(a / b for a, b in zip(ours, theirs))
            results[name] = {"orvessa_cpu_s": round(o, 3), "ffmpeg_cpu_s": round(t, 3),
                             "ratio": round(o / t, 3),
                             "ratio_pairs_min_max": [round(ratios[0], 3), round(ratios[-1], 3)]}
        print(json.dumps({"seconds_of_audio": float(SECONDS), "runs": RUNS, "results": results},
                         indent=2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
