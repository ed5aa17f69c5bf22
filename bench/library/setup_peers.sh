#!/usr/bin/env bash
# Installs strawberry, the peer of the library scan benchmark (benchmarks only; the player
# never needs it), with sqlite3 and Xvfb that drive it. Idempotent.
set -euo pipefail
installed=$(dpkg-query -W -f='${db:Status-Status}\n' strawberry sqlite3 xvfb 2>/dev/null |
    grep -c '^installed$' || true)
[ "$installed" -eq 3 ] && exit 0
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
DEBIAN_FRONTEND=noninteractive apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y strawberry sqlite3 xvfb
