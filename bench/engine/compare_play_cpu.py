#!/usr/bin/env python3
"""CPU used while playing 30 s of MP3 on the null device with the tempo wrapper and the
full effect chain, against `mpv --no-video --ao=null` on the same file. mpv is installed
when missing (benchmarks only).

    bench/engine/compare_play_cpu.py [BUILD_BIN_DIR] [SECONDS]
"""
import json, os, resource, shutil, subprocess, sys, tempfile

BIN = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../build/bin")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0


def child_cpu(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if not shutil.which("mpv"):
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", "mpv"],
                       check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    work = tempfile.mkdtemp(prefix="orv-cpu-bench-")
    try:
        src, mp3 = os.path.join(work, "src.wav"), os.path.join(work, "a.mp3")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth",
                        str(SECONDS + 2), "pinknoise", "tremolo", "3", "60", "vol", "0.5"], check=True)
        subprocess.run(["lame", "--quiet", "-V2", src, mp3], check=True)
        play = os.path.join(BIN, "engine_play_cpu")
        results = {
            "orvessa_fx_chain": child_cpu([play, mp3, str(SECONDS)]),
            "orvessa_fx_chain_tempo_10": child_cpu([play, mp3, str(SECONDS), "10"]),
            "orvessa_plain": child_cpu([play, mp3, str(SECONDS), "--no-fx"]),
            "mpv": child_cpu(["mpv", "--no-config", "--no-video", "--ao=null", "--really-quiet",
                              "--length=%g" % SECONDS, mp3]),
        }
        out = {k: {"cpu_seconds": round(v, 3), "cpu_percent": round(100 * v / SECONDS, 2)}
               for k, v in results.items()}
        out["ratio_fx_chain_to_mpv"] = round(results["orvessa_fx_chain"] / results["mpv"], 3)
        print(json.dumps(out, indent=2))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
