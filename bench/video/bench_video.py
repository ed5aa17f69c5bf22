#!/usr/bin/env python3
"""Video figures in one run, under a private Xvfb (1920x1080) with openbox and a private
PulseAudio null sink:

- CPU of the player playing a generated 720p30 H.264 clip against `mpv --vo=x11` on the same
  clip, alternating over the repetitions;
- time from asking for the entry to its first picture in the player (its log) against mpv's
  time from opening the file to its first frame shown (its timed log), same clip, same run;
- first-frame, seek and dropped-frame figures from video_bench (the pipeline painted by the
  visualizer window at 1280x720);
- the oscilloscope's cost: the player playing a tone with the visualizer shown (400x170, and
  full screen 1920x1080) against the same with the visualizer hidden.
Prints JSON.

    bench/video/bench_video.py [BUILD_BIN_DIR] [--reps N] [--seconds S]
"""
import argparse, json, os, re, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from compare_players import Session, measure  # noqa: E402


def run_player(session, cmd, seconds, config="", settle=3.0, play=None, log=None):
    home = tempfile.mkdtemp(prefix="home-", dir=session.work)
    # A fresh home, but GStreamer's plug-in registry is kept between runs, as on a user's
    # machine: rebuilding it (seconds) is not what is measured.
    env = dict(session.env, HOME=home, ORVESSA_HOME=home + "/orvessa", QT_QPA_PLATFORM="xcb",
               XDG_CACHE_HOME=os.path.join(session.work, "cache"))
    os.makedirs(env["ORVESSA_HOME"])
    if config:
        with open(os.path.join(env["ORVESSA_HOME"], "config.ini"), "w") as f:
            f.write(config)
    err = open(log, "w") if log else subprocess.DEVNULL
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=err)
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
        if log:
            err.close()


def orvessa_first_picture(log):
    """ms from the entry being asked for to its first picture, from the player's log."""
    for line in open(log, errors="replace"):
        m = re.search(r"Video: first picture (\d+) ms", line)
        if m:
            return float(m.group(1))
    return None


def mpv_first_picture(log):
    """ms from mpv opening the file to its first frame shown, from its timed log."""
    opened = shown = None
    for line in open(log, errors="replace"):
        m = re.match(r"\[\s*([0-9.]+)\]", line)
        if not m:
            continue
        if opened is None and "[file] Opening" in line:
            opened = float(m.group(1))
        if shown is None and "first video frame after restart shown" in line:
            shown = float(m.group(1))
    return None if opened is None or shown is None else round((shown - opened) * 1000, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default=os.path.join(os.path.dirname(__file__), "..", "..", "build", "bin"))
    ap.add_argument("--reps", type=int, default=2)
    ap.add_argument("--seconds", type=float, default=15)
    ap.add_argument("--parts", default="play,scope,pipeline",
                    help="which figures: play (CPU and first picture), scope, pipeline (video_bench)")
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
        parts = a.parts.split(",")
        # One short run first builds the shared plug-in registry.
        run_player(s, [orv], 0.5, settle=2.0)
        rows = {"orvessa": [], "mpv": []}
        first = {"orvessa": [], "mpv": []}
        log = os.path.join(work, "player.log")
        for _ in range(a.reps if "play" in parts else 0):
            rows["orvessa"].append(run_player(s, [orv, clip], a.seconds, play=play, log=log)["cpu_percent"])
            first["orvessa"].append(orvessa_first_picture(log))
            # mpv's own clock: from opening the file to the first frame on screen.
            rows["mpv"].append(run_player(s, ["mpv", "--no-config", "--vo=x11", "--ao=pulse", "-v",
                                              "--msg-time", "--log-file=" + log, clip],
                                          a.seconds)["cpu_percent"])
            first["mpv"].append(mpv_first_picture(log))
        if "play" in parts:
            out["cpu_percent"] = {k: round(statistics.median(v), 1) for k, v in rows.items()}
            out["cpu_ratio"] = round(out["cpu_percent"]["orvessa"] / max(out["cpu_percent"]["mpv"], 0.1), 2)
        out["first_picture_ms"] = {k: [x for x in v if x is not None] for k, v in first.items()}
        med = {k: statistics.median(v) for k, v in out["first_picture_ms"].items() if v}
        if len(med) == 2:
            out["first_picture_ratio"] = round(med["orvessa"] / max(med["mpv"], 1), 2)

        scope = {"hidden": [], "400x170": [], "1920x1080": []}
        configs = {"hidden": "[VisGen]\nVisible=0\n", "400x170": "[VisGen]\nVisible=1\n",
                   "1920x1080": "[VisGen]\nVisible=1\nFullscreen=1\n"}
        for _ in range(a.reps if "scope" in parts else 0):
            for k, cfg in configs.items():
                scope[k].append(run_player(s, [orv, tone], a.seconds, cfg, play=play)["cpu_percent"])
        med = {k: statistics.median(v) for k, v in scope.items() if v}
        if len(med) == 3:
            out["oscilloscope_cpu_percent"] = {
                "player_hidden": round(med["hidden"], 1),
                "400x170": round(med["400x170"] - med["hidden"], 1),
                "1920x1080": round(med["1920x1080"] - med["hidden"], 1)}

        if "pipeline" in parts:
            vb = subprocess.run([os.path.join(a.bin, "video_bench"), clip, "--seconds", "30"],
                                env=dict(s.env, QT_QPA_PLATFORM="xcb"), capture_output=True, text=True)
            out["video_bench"] = vb.stdout.strip() or vb.stderr.strip()
    finally:
        s.close()
        shutil.rmtree(work, ignore_errors=True)
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
