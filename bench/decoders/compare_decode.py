#!/usr/bin/env python3
"""Decode speed of `orvessa-tool decode` against `ffmpeg -i X -f wav` for every format of the
decoder add-ons, on files made from the same source. Prints the best of several runs for
each, wall clock and processor time (user + system), and the ratios ours/ffmpeg (at most 1.0
means we are at least as fast). Runs of the two alternate, so load on the machine hits both.

    bench/decoders/compare_decode.py [BUILD_BIN_DIR] [SECONDS]
"""
import json, os, shutil, sys, tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine"))
from compare_decode import BIN, RUNS, SECONDS, best_pair, run  # same timing rules as the engine's


def ffmpeg_encode(codec, extra=()):
    return lambda src, out: ["ffmpeg", "-v", "quiet", "-y", "-i", src, "-c:a", codec, *extra, out]


# extension -> how to make it from the source WAV
ENCODERS = {
    "wma": ffmpeg_encode("wmav2"),
    "m4a": ffmpeg_encode("aac"),
    "aac": ffmpeg_encode("aac"),
    "alac": ffmpeg_encode("alac", ("-f", "ipod")),
    "ac3": ffmpeg_encode("ac3"),
    "tta": ffmpeg_encode("tta"),
    "adx": ffmpeg_encode("adpcm_adx"),
    "mpc": lambda src, out: ["mpcenc", "--silent", src, out],
    "wv": lambda src, out: ["wavpack", "-q", "-y", src, "-o", out],
    "spx": lambda src, out: ["speexenc", "--quiet", src, out],
    "opus": lambda src, out: ["opusenc", "--quiet", src, out],
}


def main():
    tool = os.path.join(BIN, "orvessa-tool")
    work = tempfile.mkdtemp(prefix="orv-decoders-bench-")
    try:
        src = os.path.join(work, "src.wav")
        # Broadband, changing sound: encoders and decoders do real work on it.
        run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", SECONDS,
             "pinknoise", "tremolo", "3", "60", "vol", "0.5"])
        out = os.path.join(work, "out.wav")
        results = {}
        for ext, encode in ENCODERS.items():
            f = os.path.join(work, "a." + ext)
            run(encode(src, f))
            results[ext] = {}
            # To a file (ours writes through a temporary file and syncs it to disk before the
            # rename; ffmpeg does not sync), and to standard output (/dev/null): the decoding alone.
            for target, ours_out, theirs_out in (("file", out, out), ("stdout", "-", "-")):
                t = best_pair([tool, "decode", f, "-o", ours_out],
                              ["ffmpeg", "-v", "quiet", "-y", "-i", f, "-f", "wav", theirs_out])
                (ours, ours_cpu), (theirs, theirs_cpu) = t["ours"], t["theirs"]
                results[ext][target] = {
                    "orvessa_s": round(ours, 4), "ffmpeg_s": round(theirs, 4),
                    "ratio": round(ours / theirs, 3),
                    "orvessa_cpu_s": round(ours_cpu, 4), "ffmpeg_cpu_s": round(theirs_cpu, 4),
                    "cpu_ratio": round(ours_cpu / theirs_cpu, 3)}
        print(json.dumps({"seconds_of_audio": float(SECONDS), "runs": RUNS, "results": results},
                         indent=2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
