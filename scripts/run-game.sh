#!/usr/bin/env bash
# Installs what is needed, builds the game and runs it on its embedded defaults.
# Without arguments: a headless run of five seconds of game time. Other arguments go to lumo-game.
#
# The shipped settings point at a back end on 127.0.0.1:8080. When nothing answers there, this
# script builds lumo-backend, seeds the demo data (once, in build/backend-demo) and serves it for
# the length of the run, so a fresh clone shows real network ads and remote configuration.
# LUMO_START_BACKEND=0 turns that off (the game then probes, and retries every minute).
# LUMO_BACKEND_EEA=true makes the back end's region endpoint answer "in the EEA" (the consent dialogue).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target lumo-game

backend_pid=""
backend_up() { (exec 3<>/dev/tcp/127.0.0.1/8080) 2>/dev/null; }
stop_backend() {
  if [ -n "$backend_pid" ]; then
    kill "$backend_pid" 2>/dev/null || true
    wait "$backend_pid" 2>/dev/null || true
  fi
}
trap stop_backend EXIT

if [ "${LUMO_START_BACKEND:-1}" != "0" ] &&
   ! backend_up; then
  cmake --build build --target lumo-backend >/dev/null
  demo=build/backend-demo
  if [ ! -f "$demo/backend.sqlite" ]; then
    mkdir -p "$demo"
    build/apps/lumo-backend/lumo-backend seed --demo --db "$demo/backend.sqlite" --files "$demo/files" >/dev/null
  fi
  build/apps/lumo-backend/lumo-backend serve --db "$demo/backend.sqlite" --files "$demo/files" \
    --port 8080 --eea "${LUMO_BACKEND_EEA:-false}" --quiet --log "$demo/backend.log" &
  backend_pid=$!
  for _ in $(seq 50); do
    backend_up && break
    sleep 0.1
  done
  echo "run-game: local back end with the demo data on 127.0.0.1:8080 (log in $demo/backend.log)"
fi

if [ $# -eq 0 ]; then
  set -- --headless --seconds 5
fi
build/apps/lumo-game/lumo-game "$@"
