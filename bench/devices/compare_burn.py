#!/usr/bin/env python3
"""Writing the same files as an ISO 9660 image with Rock Ridge and Joliet to a stdio:
pseudo-drive, through bench_burn_image (the library's burner) against xorriso. Prints JSON:
seconds per side (best of the runs), MB/s, and our throughput as a share of xorriso's.

Usage: compare_burn.py BUILD_BIN_DIR [--files N] [--mib M] [--runs R]
"""

import json
import os
import subprocess
import sys
import tempfile
import time


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    bindir = args[0]
    opts = dict(zip(args[1::2], args[2::2]))
    files, mib, runs = int(opts.get("--files", 20)), int(opts.get("--mib", 16)), int(opts.get("--runs", 3))
    with tempfile.TemporaryDirectory(prefix="orv-burn-bench-") as tmp:
        src = os.path.join(tmp, "src")
        os.mkdir(src)
        paths = []
        for i in range(files):
            p = os.path.join(src, "track %02d.mp3" % i)
            with open(p, "wb") as f:
                f.write(os.urandom(mib * 1024 * 1024))
            paths.append(p)
        total = files * mib * 1024 * 1024

        def ours():
            out = os.path.join(tmp, "ours.iso")
            if os.path.exists(out):
                os.remove(out)
            t = time.perf_counter()
            r = subprocess.run([os.path.join(bindir, "bench_burn_image"), "stdio:" + out] + paths,
                               capture_output=True, text=True)
            wall = time.perf_counter() - t
            if r.returncode != 0:
                raise SystemExit("bench_burn_image failed: " + r.stderr + r.stdout)
            return wall, os.path.getsize(out)

        def peer():
            out = os.path.join(tmp, "peer.iso")
            if os.path.exists(out):
                os.remove(out)
            t = time.perf_counter()
            subprocess.run(["xorriso", "-outdev", "stdio:" + out, "-rockridge", "on", "-joliet", "on",
                            "-map", src, "/", "-commit"], check=True, capture_output=True)
            wall = time.perf_counter() - t
            return wall, os.path.getsize(out)

        best_ours = best_peer = None
        size_ours = size_peer = 0
        for _ in range(runs):
            w, size_ours = ours()
            best_ours = w if best_ours is None else min(best_ours, w)
            w, size_peer = peer()
            best_peer = w if best_peer is None else min(best_peer, w)
        mbps = lambda s: total / s / 1e6
        print(json.dumps({
            "files": files, "payload_bytes": total,
            "ours": {"seconds": round(best_ours, 3), "mb_per_s": round(mbps(best_ours), 1), "image_bytes": size_ours},
            "xorriso": {"seconds": round(best_peer, 3), "mb_per_s": round(mbps(best_peer), 1), "image_bytes": size_peer},
            "throughput_share": round(best_peer / best_ours, 3),
        }, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
