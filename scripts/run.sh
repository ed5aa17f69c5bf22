#!/usr/bin/env bash
# Installs what is missing, builds and launches the player. Arguments are handed to it
# (files, folders, playlists and URLs are added to the playlist).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/orvessa "$@"
