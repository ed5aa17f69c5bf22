#!/usr/bin/env bash
# Installs the peer players the program benchmarks compare against (benchmarks only; the
# player itself never needs them). Idempotent.
set -euo pipefail
PACKAGES=(audacious qmmp mpv openbox xvfb pulseaudio-utils)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
