#!/usr/bin/env bash
# orvessa-tool on a playlist of a million entries: wall time and peak memory of
# `playlist convert` (M3U -> own format -> PLS) and `playlist show` of each, as JSON lines.
#   bench/playlist/huge_playlist.sh [BIN_DIR] [ENTRIES]
set -euo pipefail
BIN=${1:-build/bin}
N=${2:-1000000}
TOOL="$BIN/orvessa-tool"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export ORVESSA_HOME="$WORK/home"

# Entries under a folder that does not exist: no file-system look-ups hit the disk.
python3 - "$WORK/in.m3u" "$N" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w", encoding="utf-8", newline="\r\n") as f:
    f.write("#EXTM3U\n")
    for i in range(n):
        f.write(f"#EXTINF:{180 + i % 300},Artist {i % 5000} - Title number {i}\n")
        f.write(f"/music/collection/Artist {i % 5000}/Album {i % 700}/{i:07d} Title number {i}.mp3\n")
PY

measure() { # label, command...
    local label=$1
    shift
    local log="$WORK/time.log"
    /usr/bin/time -v "$@" > /dev/null 2> "$log" || echo "{\"step\": \"$label\", \"failed\": true}"
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    printf '{"step": "%s", "wall": "%s", "max_rss_kb": %s}\n' "$label" "$wall" "$rss"
}

printf '{"file": "in.m3u", "bytes": %s, "entries": %s}\n' "$(stat -c %s "$WORK/in.m3u")" "$N"
measure "convert m3u->opl" "$TOOL" playlist convert "$WORK/in.m3u" "$WORK/out.opl"
printf '{"file": "out.opl", "bytes": %s}\n' "$(stat -c %s "$WORK/out.opl")"
measure "show opl" "$TOOL" playlist show "$WORK/out.opl"
measure "convert opl->pls" "$TOOL" playlist convert "$WORK/out.opl" "$WORK/out.pls"
printf '{"file": "out.pls", "bytes": %s}\n' "$(stat -c %s "$WORK/out.pls")"
measure "show pls" "$TOOL" playlist show "$WORK/out.pls"
measure "show m3u" "$TOOL" playlist show "$WORK/in.m3u"
