#!/usr/bin/env bash
# Resident memory of the whole player with a large library and playlist, under Xvfb:
#   bench/library/library_rss.sh [PLAYER] [LIBRARY_ENTRIES] [PLAYLIST_ENTRIES] [SECONDS]
# Prints one JSON line per run: empty data folder, then the filled one.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
PLAYER=${1:-build/bin/orvessa}
LIB=${2:-200000}
PL=${3:-10000}
WAIT=${4:-12}
WORK=$(mktemp -d)
XPID=""
cleanup() { [ -n "$XPID" ] && kill "$XPID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

DISPLAY_NO=:$((90 + RANDOM % 100))
Xvfb "$DISPLAY_NO" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
sleep 1

run() { # label, data folder, library entries, playlist entries
    local label=$1 home=$2 lib=$3 pl=$4
    ORVESSA_HOME="$home" DISPLAY="$DISPLAY_NO" "$PLAYER" >"$WORK/$label.log" 2>&1 &
    local pid=$!
    sleep "$WAIT"
    local rss
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "{\"run\": \"$label\", \"library\": $lib, \"playlist\": $pl, \"rss_mb\": $(awk -v k="$rss" 'BEGIN {printf "%.1f", k / 1024}')}"
}

mkdir -p "$WORK/empty" "$WORK/full"
python3 "$HERE/make_opl.py" "$WORK/full/Medialib.opl" "$LIB"
python3 "$HERE/make_opl.py" "$WORK/full/Playlist.opl" "$PL" --root /home/user/Other --seed 7
run empty "$WORK/empty" 0 0
run full "$WORK/full" "$LIB" "$PL"
