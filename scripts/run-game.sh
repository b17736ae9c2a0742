#!/usr/bin/env bash
# Installs what is needed, builds the game and runs it on its embedded defaults.
# Without arguments: the playable window when there is a display, and without one the whole game
# played headless on autoplay (menus, every level, a purchase, the store; exit 0 when all is done).
# Other arguments go to lumo-game.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target lumo-game
# The choice of run: a window for a person, or the autoplay when no display is there.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  set -- --headless --autoplay
fi
exec build/apps/lumo-game/lumo-game "$@"
