#!/usr/bin/env bash
# Takes a screenshot of the game headless, under a virtual display with Mesa's software renderer.
#   scripts/screenshot.sh out.png 2.5            the frame at 2.5 s of game time
#   scripts/screenshot.sh out.png 1 --content tests/engine/render/content
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: scripts/screenshot.sh FILE.png SECONDS [lumo-game options]" >&2
  exit 2
fi
out=$1
at=$2
shift 2
[ -x build/apps/lumo-game/lumo-game ] || { bash scripts/install-deps.sh && cmake -S . -B build -G Ninja >/dev/null && cmake --build build --target lumo-game; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
xvfb-run -a -s "-screen 0 1280x720x24" build/apps/lumo-game/lumo-game --screenshot "$out" --at "$at" --data-dir "$data" "$@"
