#!/usr/bin/env bash
# Builds bench_tags, makes two short base files and 10,000 tagged copies of each (once),
# then times our tag readers against TagLib's on the same files with a warm cache.
#   bench/tags/run_bench.sh [BUILD_DIR] [CORPUS_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
CORPUS=${2:-${TMPDIR:-/tmp}/orvessa-tags-bench}
cmake --build "$BUILD_DIR" --target bench_tags
mkdir -p "$CORPUS/base"
if [ ! -f "$CORPUS/base/base.ogg" ]; then
    sox -n -r 44100 -c 2 -b 16 "$CORPUS/base/base.wav" synth 3 sine 440
    lame --quiet "$CORPUS/base/base.wav" "$CORPUS/base/base.mp3"
    oggenc -Q -o "$CORPUS/base/base.ogg" "$CORPUS/base/base.wav"
fi
# Read every file once so both readers start with the cache warm.
cat "$CORPUS"/files/*.mp3 "$CORPUS"/files/*.ogg > /dev/null 2>&1 || true
"$BUILD_DIR/bin/bench_tags" --corpus "$CORPUS/files" --base-mp3 "$CORPUS/base/base.mp3" \
    --base-ogg "$CORPUS/base/base.ogg" "${@:3}"
