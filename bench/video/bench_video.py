#!/usr/bin/env python3
"""Video figures in one run, under a private Xvfb (1920x1080) with openbox and a private
PulseAudio null sink:

- CPU of the player playing a generated 720p30 H.264 clip against `mpv --vo=x11` on the same
  clip, alternating over the repetitions;
- first-frame, seek and dropped-frame figures from video_bench (the pipeline painted by the
  visualizer window at 1280x720);
- the oscilloscope's cost: the player playing a tone with the visualizer shown (400x170, and
  full screen 1920x1080) against the same with the visualizer hidden.
Prints JSON.

    bench/video/bench_video.py [BUILD_BIN_DIR] [--reps N] [--seconds S]
"""
import argparse, json, os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from compare_players import Session, measure  # noqa: E402


def run_player(session, cmd, seconds, config="", settle=3.0, play=None):
    home = tempfile.mkdtemp(prefix="home-", dir=session.work)
    env = dict(session.env, HOME=home, ORVESSA_HOME=home + "/orvessa", QT_QPA_PLATFORM="xcb")
    os.makedirs(env["ORVESSA_HOME"])
    if config:
        with open(os.path.join(env["ORVESSA_HOME"], "config.ini"), "w") as f:
            f.write(config)
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if play:
            time.sleep(1.5)
            play(env)
        time.sleep(settle)
        return measure(p.pid, session.pulse.pid, seconds)
    finally:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
    ap.add_argument("--reps", type=int, default=2)
    ap.add_argument("--seconds", type=float, default=15)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="vbench-")
    clip, tone = os.path.join(work, "clip720.mp4"), os.path.join(work, "tone.wav")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30",
                    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "60",
                    "-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p",
                    "-c:a", "aac", "-ac", "2", clip], check=True)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                    "-t", "90", "-ac", "2", tone], check=True)
    orv = os.path.join(a.bin, "orvessa")
    # The player adds the files of its command line; play starts them.
    play = lambda env: subprocess.run([os.path.join(a.bin, "orvessa-tool"), "send", "--action", "101"],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    s = Session(work, screen="1920x1080x24")
    out = {"cpu_percent": {}, "oscilloscope_cpu_percent": {}}
    try:
        rows = {"orvessa": [], "mpv": []}
        for _ in range(a.reps):
            rows["orvessa"].append(run_player(s, [orv, clip], a.seconds, play=play)["cpu_percent"])
            rows["mpv"].append(run_player(s, ["mpv", "--no-config", "--vo=x11", "--ao=pulse", clip],
                                          a.seconds)["cpu_percent"])
        out["cpu_percent"] = {k: round(statistics.median(v), 1) for k, v in rows.items()}
        out["cpu_ratio"] = round(out["cpu_percent"]["orvessa"] / max(out["cpu_percent"]["mpv"], 0.1), 2)

        scope = {"hidden": [], "400x170": [], "1920x1080": []}
        configs = {"hidden": "[VisGen]\nVisible=0\n", "400x170": "[VisGen]\nVisible=1\n",
                   "1920x1080": "[VisGen]\nVisible=1\nFullscreen=1\n"}
        for _ in range(a.reps):
            for k, cfg in configs.items():
                scope[k].append(run_player(s, [orv, tone], a.seconds, cfg, play=play)["cpu_percent"])
        med = {k: statistics.median(v) for k, v in scope.items()}
        out["oscilloscope_cpu_percent"] = {
            "player_hidden": round(med["hidden"], 1),
            "400x170": round(med["400x170"] - med["hidden"], 1),
            "1920x1080": round(med["1920x1080"] - med["hidden"], 1)}

        vb = subprocess.run([os.path.join(a.bin, "video_bench"), clip, "--seconds", "30"],
                            env=dict(s.env, QT_QPA_PLATFORM="xcb"), capture_output=True, text=True)
        out["video_bench"] = vb.stdout.strip() or vb.stderr.strip()
    finally:
        s.close()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
