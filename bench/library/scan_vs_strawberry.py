#!/usr/bin/env python3
"""A folder of 20,000 tagged two-second MP3s (nested: artist/album/track), added to the media
library window (bench_library_scan) and to strawberry's collection, one after the other,
alternating over the repetitions, under one private Xvfb. Prints a table with min/median/max
and a JSON line per run.

    bench/library/scan_vs_strawberry.py [--folder DIR] [--files N] [--runs N]
                                        [--bench build/bin/bench_library_scan]

The folder is made once (lame and a small ID3v2.3 writer) and kept for later runs; it never
belongs in the repository. strawberry comes from bench/library/setup_peers.sh.

Our figure: from "Add Dir" until every row's tags are read (the list has every name long
before). Strawberry's: from its start, and from its first file met, until its database holds
every song (it writes them at the end of its scan; its own log gives the first file). It gets
a fresh home and XDG folders each run, with the folder already in its collection table, so
that it scans it at start. RSS: ours is the bench process (the library window alone);
strawberry's is its whole process tree.
"""
import argparse, datetime, glob, json, os, re, shutil, signal, sqlite3, statistics, struct
import subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "bench", "program"))
# A process and its children, and their summed VmRSS in kB.
from compare_players import proc_tree as tree, rss_kb  # noqa: E402


def make_folder(folder, count):
    """count MP3s of two seconds in folder/Artist NNN/Album NNN-K/TT - Title.mp3."""
    stamp = os.path.join(folder, ".complete-%d" % count)
    if os.path.exists(stamp):
        return
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav, mp3 = os.path.join(tmp, "t.wav"), os.path.join(tmp, "t.mp3")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "2", "sine", "440",
                        "vol", "0.3"], check=True)
        subprocess.run(["lame", "--quiet", "-b", "128", wav, mp3], check=True)
        audio = open(mp3, "rb").read()

    def frame(fid, text):
        if all(ord(c) < 128 for c in text):
            data = b"\x00" + text.encode("latin-1")
        else:
            data = b"\x01" + "\ufeff".encode("utf-16-le") + text.encode("utf-16-le")
        return fid.encode() + struct.pack(">I", len(data)) + b"\x00\x00" + data

    def syncsafe(v):
        return bytes([(v >> 21) & 0x7F, (v >> 14) & 0x7F, (v >> 7) & 0x7F, v & 0x7F])

    genres = ["Rock", "Jazz", "Pop", "Classical", "\u00c9lectro", "Folk", "Blues", "Metal"]
    i = 0
    for a in range((count + 99) // 100):
        for b in range(5):
            d = os.path.join(folder, "Artist %03d" % a, "Album %03d-%d" % (a, b))
            os.makedirs(d, exist_ok=True)
            for t in range(20):
                if i >= count:
                    break
                title = "Song %05d of album %d" % (i, b)
                body = b"".join([frame("TIT2", title), frame("TPE1", "Artist %03d" % a),
                                 frame("TALB", "Album %03d-%d" % (a, b)),
                                 frame("TYER", str(1960 + (a + b) % 60)),
                                 frame("TCON", genres[(a + b) % len(genres)]),
                                 frame("TRCK", "%d/20" % (t + 1))]) + b"\x00" * 64
                with open(os.path.join(d, "%02d - %s.mp3" % (t + 1, title)), "wb") as f:
                    f.write(b"ID3\x03\x00\x00" + syncsafe(len(body)) + body + audio)
                i += 1
    open(stamp, "w").close()


def rss_mb(pids):
    return rss_kb(pids) / 1024.0


def start_xvfb():
    r, w = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24",
                          "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        display += chunk
    os.close(r)
    return x, ":" + display.decode().strip()


def stop_group(proc):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=10)
            return
        except subprocess.TimeoutExpired:
            pass


def strawberry_env(home, display):
    env = dict(os.environ, HOME=home, DISPLAY=display, XDG_CONFIG_HOME=home + "/cfg",
               XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
               XDG_RUNTIME_DIR=home + "/run")
    for d in ("cfg", "data", "cache", "run"):
        os.makedirs(os.path.join(home, d), mode=0o700, exist_ok=True)
    return env


def db_path(home):
    return os.path.join(home, "data", "strawberry", "strawberry", "strawberry.db")


def song_count(db):
    try:
        c = sqlite3.connect("file:%s?mode=ro" % db, uri=True, timeout=0.05)
        try:
            return c.execute("select count(*) from songs").fetchone()[0]
        finally:
            c.close()
    except sqlite3.Error:
        return None


def strawberry_template(work, display):
    """strawberry's empty database, made by starting it once in a scratch home."""
    home = os.path.join(work, "template-home")
    env = strawberry_env(home, display)
    p = subprocess.Popen(["dbus-run-session", "--", "strawberry"], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    db = db_path(home)
    deadline = time.time() + 60
    while time.time() < deadline and song_count(db) is None:
        time.sleep(0.2)
    time.sleep(2)
    stop_group(p)
    if song_count(db) is None:
        sys.exit("strawberry made no database")
    return db


def run_strawberry(work, display, template, folder, files, n):
    home = os.path.join(work, "strawberry-%d" % n)
    env = strawberry_env(home, display)
    db = db_path(home)
    os.makedirs(os.path.dirname(db), exist_ok=True)
    shutil.copy(template, db)
    c = sqlite3.connect(db)
    c.execute("insert into directories (path, subdirs) values (?, 1)", (folder,))
    c.commit()
    c.close()
    log = open(os.path.join(work, "strawberry-%d.log" % n), "w+")
    t0 = time.time()
    p = subprocess.Popen(["dbus-run-session", "--", "strawberry"], env=env, stdout=log,
                         stderr=subprocess.STDOUT, start_new_session=True)
    peak, done, last = 0.0, None, None
    while time.time() - t0 < 600:
        pids = tree(p.pid)
        peak = max(peak, rss_mb(pids))
        count = song_count(db)
        if count is not None:
            last = count
        if count is not None and count >= files:
            done = time.time()
            break
        time.sleep(0.05)
    rss_end = rss_mb(tree(p.pid))
    stop_group(p)
    # The first file its scan met, by the time of day in its log.
    log.seek(0)
    first = None
    for line in log:
        m = re.match(r"(\d\d):(\d\d):(\d\d)\.(\d\d\d) .*CollectionWatcher.*is new", line)
        if m:
            h, mi, s, ms = map(int, m.groups())
            day = datetime.datetime.fromtimestamp(t0)
            at = day.replace(hour=h, minute=mi, second=s, microsecond=ms * 1000).timestamp()
            if at < t0 - 60:
                at += 86400
            first = at
            break
    log.close()
    shutil.rmtree(home, ignore_errors=True)
    return {"program": "strawberry", "songs": last,
            "launch_to_all_ms": round((done - t0) * 1000) if done else None,
            "first_file_to_all_ms": round((done - first) * 1000) if done and first else None,
            "rss_mb": round(rss_end, 1), "rss_peak_mb": round(peak, 1)}


def run_ours(bench, display, folder):
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    out = subprocess.run([bench, folder], env=env, capture_output=True, text=True, timeout=600)
    line = [l for l in out.stdout.splitlines() if l.startswith("{")]
    if not line:
        sys.exit("bench_library_scan failed:\n" + out.stdout + out.stderr)
    r = json.loads(line[-1])
    r["program"] = "orvessa"
    return r


def spread(values):
    v = [x for x in values if x is not None]
    if not v:
        return "-"
    return "%8.0f %8.0f %8.0f" % (min(v), statistics.median(v), max(v))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--folder", default="/tmp/orvessa-scan-20k")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--bench", default=os.path.join(ROOT, "build", "bin", "bench_library_scan"))
    a = ap.parse_args()
    if not shutil.which("strawberry"):
        sys.exit("strawberry is missing: bench/library/setup_peers.sh installs it")
    folder = os.path.abspath(a.folder)
    make_folder(folder, a.files)
    work = tempfile.mkdtemp(prefix="scan-vs-strawberry-")
    x, display = start_xvfb()
    runs = []
    try:
        print("load before: %s" % open("/proc/loadavg").read().strip(), flush=True)
        template = strawberry_template(work, display)
        for n in range(a.runs):
            order = ["ours", "strawberry"] if n % 2 == 0 else ["strawberry", "ours"]
            for who in order:
                r = (run_ours(a.bench, display, folder) if who == "ours"
                     else run_strawberry(work, display, template, folder, a.files, n))
                r["run"] = n
                runs.append(r)
                print(json.dumps(r), flush=True)
        print("load after: %s" % open("/proc/loadavg").read().strip())
    finally:
        x.terminate()
        x.wait()
        shutil.rmtree(work, ignore_errors=True)

    ours = [r for r in runs if r["program"] == "orvessa"]
    sb = [r for r in runs if r["program"] == "strawberry"]
    print("\n%d files, %d runs each                         min   median      max" %
          (a.files, a.runs))
    rows = [
        ("orvessa: names listed (ms)", [r["names_ms"] for r in ours]),
        ("orvessa: all tags read (ms)", [r["all_tags_ms"] for r in ours]),
        ("orvessa: longest event-loop gap (ms)", [r["longest_event_loop_gap_ms"] for r in ours]),
        ("orvessa: RSS at the end (MB)", [r["rss_mb"] for r in ours]),
        ("strawberry: launch -> all songs (ms)", [r["launch_to_all_ms"] for r in sb]),
        ("strawberry: first file -> all songs (ms)", [r["first_file_to_all_ms"] for r in sb]),
        ("strawberry: RSS at the end (MB)", [r["rss_mb"] for r in sb]),
        ("strawberry: RSS peak (MB)", [r["rss_peak_mb"] for r in sb]),
    ]
    for name, values in rows:
        print("%-42s %s" % (name, spread(values)))
    ratios = [o["all_tags_ms"] / s["first_file_to_all_ms"] for o, s in zip(ours, sb)
              if s.get("first_file_to_all_ms")]
    if ratios:
        print("%-42s %s" % ("ours / strawberry's scan, per run (x100)",
                            spread([100 * r for r in ratios])))


if __name__ == "__main__":
    main()
