#!/usr/bin/env python3
"""The running player against the Debian players, side by side in one run: CPU and thread
wake-ups while stopped, CPU of the player and of the sound server while playing a 192 kb/s
MP3, and memory. Every program runs the same way: under a private Xvfb with openbox, against
a private PulseAudio with a null sink, from a fresh home folder, one after the other,
alternating over the repetitions. Prints JSON.

    bench/program/compare_players.py [BUILD_BIN_DIR] [--reps N] [--seconds S] [--peers a,b]
                                     [--mini] [--also NAME=BIN_DIR]...

--mini adds the player started in mini mode (the main window and its display hidden) as the
row "orvessa-mini". --also NAME=BIN_DIR adds another build of the player as the row
"orvessa-NAME" (for example the build before a change), measured in the same run.

The peers (audacious, qmmp, mpv) are installed by bench/program/setup_peers.sh, never by the
player's own setup. A peer that is not installed is left out of the table.
"""
import argparse, glob, json, os, shutil, signal, statistics, subprocess, sys, tempfile, time

HZ = os.sysconf("SC_CLK_TCK")


def proc_tree(pid):
    """pid and its descendants (players may start helpers)."""
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        for t in glob.glob("/proc/%d/task/*/children" % p):
            try:
                todo += [int(c) for c in open(t).read().split()]
            except OSError:
                pass
    return out


def cpu_seconds(task, fields):
    """A thread's CPU time: the scheduler's nanoseconds where the kernel keeps them (a clock
    tick is 1 % of a core over one second, too coarse for players that use a few), else the
    user and system ticks of stat."""
    try:
        return int(open(task + "/schedstat").read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        return (int(fields[11]) + int(fields[12])) / HZ


def threads(pids):
    """{(pid, tid): (comm, cpu_seconds, switches)} over every thread of the given processes."""
    res = {}
    for pid in pids:
        for task in glob.glob("/proc/%d/task/*" % pid):
            try:
                stat = open(task + "/stat").read()
                status = open(task + "/status").read()
            except OSError:
                continue
            comm = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            secs = cpu_seconds(task, fields)
            sw = 0
            for line in status.splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    sw += int(line.split()[1])
            res[(pid, int(task.rsplit("/", 1)[1]))] = (comm, secs, sw)
    return res


def rss_kb(pids):
    total = 0
    for pid in pids:
        try:
            for line in open("/proc/%d/status" % pid):
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(pid, server_pid, seconds):
    pids = proc_tree(pid)
    a, sa = threads(pids), threads([server_pid])
    time.sleep(seconds)
    b, sb = threads(pids), threads([server_pid])
    per_thread = {}
    cpu = wake = 0
    for key, (comm, secs, sw) in b.items():
        t0, s0 = (a[key][1], a[key][2]) if key in a else (0, 0)
        cpu += secs - t0
        wake += sw - s0
        d = per_thread.setdefault(comm, [0, 0])
        d[0] += secs - t0
        d[1] += sw - s0
    server = sum(v[1] for v in sb.values()) - sum(v[1] for v in sa.values())
    return {
        "cpu_percent": 100.0 * cpu / seconds,
        "wakeups_per_s": wake / seconds,
        "server_cpu_percent": 100.0 * server / seconds,
        "rss_mb": rss_kb(pids) / 1024.0,
        "threads": {k: {"cpu_percent": round(100.0 * v[0] / seconds, 2),
                        "wakeups_per_s": round(v[1] / seconds, 1)}
                    for k, v in sorted(per_thread.items(), key=lambda kv: -kv[1][1])},
    }


class Session:
    """Xvfb + openbox + a private PulseAudio with a null sink."""

    def __init__(self, work, screen="1280x1024x24"):
        self.work = work
        self.env = dict(os.environ)
        self.procs = []
        disp = ":%d" % (50 + os.getpid() % 40)
        self.procs.append(subprocess.Popen(["Xvfb", disp, "-screen", "0", screen, "-nolisten", "tcp"],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.env["DISPLAY"] = disp
        time.sleep(1.0)
        if shutil.which("openbox"):
            self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        run = os.path.join(work, "pulse")
        os.makedirs(run)
        self.env.update(PULSE_RUNTIME_PATH=run, PULSE_STATE_PATH=run,
                        PULSE_SERVER="unix:" + os.path.join(run, "native"))
        self.pulse = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "-L", "module-null-sink sink_name=bench", "-L",
             "module-native-protocol-unix socket=" + os.path.join(run, "native"),
             "-L", "module-always-sink"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        subprocess.run(["pactl", "set-default-sink", "bench"], env=self.env, check=False)
        self.procs.append(self.pulse)

    def close(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


def orvessa_command(bin_dir, config=""):
    """(start command, play command, text for config.ini before the start)"""
    tool = os.path.join(bin_dir, "orvessa-tool")
    return (lambda f: [os.path.join(bin_dir, "orvessa")] + ([f] if f else []),
            lambda env: subprocess.run([tool, "send", "--action", "101"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
            config)


MINI_MODE = "[MiniGeneral]\nMiniMode=1\n"


def player_commands(bin_dir):
    return {
        # (start command with the file, command that starts playing once it runs, or None)
        "orvessa": orvessa_command(bin_dir),
        "orvessa-mini": orvessa_command(bin_dir, MINI_MODE),
        "audacious": (lambda f: ["audacious", "--qt"] + (["-p", f] if f else []), None),
        "qmmp": (lambda f: ["qmmp"] + ([f] if f else []), None),
        "mpv": (lambda f: ["mpv", "--no-config", "--no-video", "--ao=pulse", "--idle=yes",
                           "--force-window=yes"] + ([f] if f else []), None),
    }


def run_one(session, name, cmds, mp3, seconds, playing, settle=2.0):
    home = tempfile.mkdtemp(prefix="home-", dir=session.work)
    env = dict(session.env, HOME=home, XDG_CONFIG_HOME=home + "/.config",
               XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
               ORVESSA_HOME=home + "/orvessa", QT_QPA_PLATFORM="xcb")
    os.makedirs(env["ORVESSA_HOME"])
    start, play = cmds[:2]
    if len(cmds) > 2 and cmds[2]:
        with open(os.path.join(env["ORVESSA_HOME"], "config.ini"), "w") as f:
            f.write(cmds[2])
    p = subprocess.Popen(start(mp3 if playing else None), env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        time.sleep(3.0)
        if playing and play:
            play(env)
        time.sleep(3.0 if playing else settle)
        return measure(p.pid, session.pulse.pid, seconds)
    finally:
        os.killpg(p.pid, signal.SIGTERM)
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bin", nargs="?", default=os.path.join(os.path.dirname(__file__), "../../build/bin"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--peers", default="audacious,qmmp,mpv")
    ap.add_argument("--threads", action="store_true", help="keep the per-thread figures")
    ap.add_argument("--work-parent", default="/var/tmp",
                    help="where the players' home folders are made (default /var/tmp). Keep it "
                         "quiet: a player that shows the folders around its home (ours, in the "
                         "media library) wakes for every change there, and /tmp on a build "
                         "machine changes all the time")
    ap.add_argument("--settle", type=float, default=2.0,
                    help="seconds between the start (3 s) and the stopped measurement; our idle "
                         "title makes one pass of about 8 s after the start")
    ap.add_argument("--mini", action="store_true", help="also the player in mini mode")
    ap.add_argument("--also", action="append", default=[], metavar="NAME=BIN_DIR",
                    help="another build of the player, measured as orvessa-NAME")
    args = ap.parse_args()
    cmds = player_commands(os.path.abspath(args.bin))
    ours = ["orvessa"] + (["orvessa-mini"] if args.mini else [])
    for also in args.also:
        name, _, bin_dir = also.partition("=")
        if not name or not bin_dir:
            ap.error("--also wants NAME=BIN_DIR")
        cmds["orvessa-" + name] = orvessa_command(os.path.abspath(bin_dir))
        ours.append("orvessa-" + name)
        if args.mini:
            cmds["orvessa-%s-mini" % name] = orvessa_command(os.path.abspath(bin_dir), MINI_MODE)
            ours.append("orvessa-%s-mini" % name)
    names = ours + [n for n in args.peers.split(",") if n and shutil.which(n)]
    load_before = os.getloadavg()[0]
    work = tempfile.mkdtemp(prefix="orv-players-", dir=args.work_parent)
    session = Session(work)
    try:
        src, mp3 = os.path.join(work, "src.wav"), os.path.join(work, "music.mp3")
        subprocess.run(["sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", src, "synth", "120",
                        "pinknoise", "tremolo", "3", "60", "vol", "0.5"], check=True)
        subprocess.run(["lame", "--quiet", "--cbr", "-b", "192", src, mp3], check=True)
        samples = {n: {"stopped": [], "playing": []} for n in names}
        for _ in range(args.reps):
            for n in names:  # alternate so that drifts of a shared machine hit all alike
                for state in ("stopped", "playing"):
                    samples[n][state].append(run_one(session, n, cmds[n], mp3, args.seconds,
                                                     state == "playing", args.settle))
        table = {}
        for n in names:
            row = {}
            for state in ("stopped", "playing"):
                runs = samples[n][state]
                for key in ("cpu_percent", "wakeups_per_s", "server_cpu_percent", "rss_mb"):
                    row["%s_%s" % (state, key)] = round(statistics.median(r[key] for r in runs), 2)
                for key in ("cpu_percent", "server_cpu_percent"):  # the spread of a noisy machine
                    row["%s_%s_min" % (state, key)] = round(min(r[key] for r in runs), 2)
                    row["%s_%s_max" % (state, key)] = round(max(r[key] for r in runs), 2)
                if args.threads:
                    row[state + "_threads"] = runs[len(runs) // 2]["threads"]
            table[n] = row
        peers = [n for n in names if n not in ours]
        ratios = {}
        for ours_name in ours:
            r = ratios.setdefault(ours_name, {})
            for key in ("stopped_cpu_percent", "playing_cpu_percent", "playing_server_cpu_percent"):
                vals = [table[n][key] for n in peers if table[n][key] > 0]
                if vals:
                    r[key + "_vs_best_peer"] = round(table[ours_name][key] / min(vals), 2)
                if "mpv" in table and table["mpv"][key] > 0:
                    r[key + "_vs_mpv"] = round(table[ours_name][key] / table["mpv"][key], 2)
        print(json.dumps({"reps": args.reps, "seconds": args.seconds,
                          "load": [round(load_before, 2), round(os.getloadavg()[0], 2)],
                          "players": table, "ratios": ratios}, indent=2))
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
