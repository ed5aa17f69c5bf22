#!/usr/bin/env bash
# Installs what is missing, builds and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd build
# Tests that need a display use the offscreen platform; tests that need a sound server start
# their own private PulseAudio.
export QT_QPA_PLATFORM=offscreen
# Tests that measure sound in real time get one more try when a loaded machine made them
# miss their window; a test that fails twice fails the run.
ctest --output-on-failure -j"$(nproc)" --repeat until-pass:2 "$@"
