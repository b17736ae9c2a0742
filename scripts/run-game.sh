#!/usr/bin/env bash
# Installs what is needed, builds the game and runs it on its embedded defaults.
# Without arguments: a headless run of five seconds of game time. Other arguments go to lumo-game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target lumo-game
if [ $# -eq 0 ]; then
  set -- --headless --seconds 5
fi
exec build/apps/lumo-game/lumo-game "$@"
