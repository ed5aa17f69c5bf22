#!/usr/bin/env bash
# Installs the peer the library scan benchmark compares against (benchmarks only; the
# player itself never needs it). Idempotent.
set -euo pipefail
PACKAGES=(strawberry sqlite3 xvfb)
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y "${missing[@]}"
