#!/usr/bin/env bash
# Tag rewrites killed at random moments (kill -9): after each kill the file must hold the old
# content or the new one in full, never a mix. Prints one JSON line per kind.
#   bench/tags/kill_rewrite.sh [BIN_DIR] [TRIALS]
set -euo pipefail
BIN=${1:-build/bin}
TRIALS=${2:-100}
TOOL="$BIN/orvessa-tool"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export ORVESSA_HOME="$WORK/home"

# Large files: two minutes of noise, so a rewrite takes long enough to be hit half-way.
sox -n -r 44100 -c 2 -b 16 "$WORK/noise.wav" synth 120 whitenoise vol 0.3
lame --quiet -b 320 "$WORK/noise.wav" "$WORK/orig.mp3"
oggenc --quiet -q 10 -o "$WORK/orig.ogg" "$WORK/noise.wav"
COMMENT=$(head -c 6000 /dev/zero | tr '\0' 'c')

trial_kind() { # ext kind
    local ext=$1 kind=$2 dir="$WORK/$1"
    mkdir -p "$dir"
    # The content after a complete rewrite, to compare with.
    cp "$WORK/orig.$ext" "$dir/expected.$ext"
    local start end span
    start=$(date +%s%N)
    "$TOOL" tags set "$dir/expected.$ext" --kind "$kind" "Comment=$COMMENT" > /dev/null
    end=$(date +%s%N)
    # Kills spread from the start to half as long again as a whole run takes.
    span=$(((end - start) * 3 / 2 / 1000000 + 1))
    local old new
    old=$(md5sum < "$WORK/orig.$ext")
    new=$(md5sum < "$dir/expected.$ext")
    local olds=0 news=0 corrupt=0 leftovers=0
    for ((i = 0; i < TRIALS; i++)); do
        cp "$WORK/orig.$ext" "$dir/a.$ext"
        "$TOOL" tags set "$dir/a.$ext" --kind "$kind" "Comment=$COMMENT" > /dev/null 2>&1 &
        local pid=$!
        local ms=$(((RANDOM * 32768 + RANDOM) % span))
        sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
        kill -9 "$pid" 2> /dev/null || true
        wait "$pid" 2> /dev/null || true
        local sum
        sum=$(md5sum < "$dir/a.$ext")
        if [ "$sum" = "$old" ]; then
            olds=$((olds + 1))
        elif [ "$sum" = "$new" ]; then
            news=$((news + 1))
        else
            corrupt=$((corrupt + 1))
            cp "$dir/a.$ext" "$WORK/corrupt-$i.$ext"
        fi
        # A killed run may leave its hidden temporary file; the media file is what counts.
        leftovers=$((leftovers + $(find "$dir" -name ".a.$ext.*.tmp" | wc -l)))
        find "$dir" -name ".a.$ext.*.tmp" -delete
    done
    printf '{"kind": "%s", "bytes": %s, "run_ms": %s, "trials": %s, "old": %s, "new": %s, "corrupt": %s, "temporary_files_left": %s}\n' \
        "$kind" "$(stat -c %s "$WORK/orig.$ext")" "$(((end - start) / 1000000))" "$TRIALS" "$olds" "$news" "$corrupt" "$leftovers"
}

trial_kind mp3 id3v2
trial_kind ogg vorbis
