#!/usr/bin/env python3
"""What the library window's Browser page costs the player while it is never shown: the
player started with its library window open (the default) from a fresh home folder, the
same build run two ways, alternating over the repetitions:

  page    as shipped: the Browser page's code runs (history, online-service buttons), the
          browser module itself is loaded only when the page is first shown
  nopage  ORVESSA_NO_BROWSER_PAGE=1: the page stays empty and none of its code runs

Start-up is read from the process: it ends when the player's CPU time has not moved for
0.5 s. Printed per mode (medians): wall time to that point, CPU time used, RSS then, and
whether Qt WebEngine was mapped; then the ratios page / nopage. JSON.

    bench/radio/browser_page_cost.py [BUILD_BIN_DIR] [--reps N]
"""
import argparse, json, os, signal, statistics, subprocess, tempfile, time

HZ = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def one_run(player, nopage):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, ORVESSA_HOME=home, QT_QPA_PLATFORM="offscreen")
        env.pop("ORVESSA_NO_BROWSER_PAGE", None)
        if nopage:
            env["ORVESSA_NO_BROWSER_PAGE"] = "1"
        t0 = time.monotonic()
        p = subprocess.Popen([player], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        last, last_change = -1, t0
        try:
            while time.monotonic() - t0 < 30:
                ticks = cpu_ticks(p.pid)
                now = time.monotonic()
                if ticks != last:
                    last, last_change = ticks, now
                elif ticks > 0 and now - last_change >= 0.5:
                    break
                time.sleep(0.01)
            rss = status_kb(p.pid, "VmRSS")
            with open("/proc/%d/maps" % p.pid) as f:
                webengine = "libQt6WebEngineCore" in f.read()
        finally:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        return {"wall_s": last_change - t0, "cpu_s": last / HZ, "rss_kb": rss, "webengine": webengine}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir", nargs="?", default="build/bin")
    ap.add_argument("--reps", type=int, default=8)
    a = ap.parse_args()
    player = os.path.join(a.bindir, "orvessa")
    runs = {"page": [], "nopage": []}
    for rep in range(a.reps):
        order = ["page", "nopage"] if rep % 2 == 0 else ["nopage", "page"]
        for mode in order:
            runs[mode].append(one_run(player, mode == "nopage"))
    out = {"reps": a.reps, "load": os.getloadavg()[0]}
    for mode, rs in runs.items():
        out[mode] = {k: statistics.median(r[k] for r in rs) for k in ("wall_s", "cpu_s", "rss_kb")}
        out[mode]["webengine_mapped"] = any(r["webengine"] for r in rs)
        out[mode]["rss_kb_all"] = [r["rss_kb"] for r in rs]
        out[mode]["cpu_s_all"] = [r["cpu_s"] for r in rs]
    out["ratio"] = {k: round(out["page"][k] / out["nopage"][k], 3) for k in ("wall_s", "cpu_s", "rss_kb")}
    print(json.dumps(out, indent=1))


if __name__ == "__main__":
    main()
