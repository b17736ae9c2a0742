#!/usr/bin/env bash
# Kills a program that saves in a loop at random moments, N times (default 1000), and checks after
# every kill that the save, the preferences and the scheduled reminders load with the progress of
# the last completed save or the one after it, never less. Then does the same to the back end's
# admin command writing into its database, checking `PRAGMA integrity_check` and that no completed
# write is lost.
#   scripts/crash-test.sh [N] [BUILD_DIR]     (CI: N=40)
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000}
BUILD=${2:-build}
LOOP=$BUILD/tests/crash/lumo-crash-loop
BACKEND=$BUILD/apps/lumo-backend/lumo-backend
for exe in "$LOOP" "$BACKEND"; do
  [ -x "$exe" ] || { echo "crash-test: $exe is missing; build first (cmake --build $BUILD)" >&2; exit 2; }
done
WORK=$(mktemp -d /tmp/lumo-crash-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# A random pause of 0 to 59 ms: the program starts in a few ms and then saves every few ms, so
# kills land in every phase of a save, and in its start-up load.
pause() { sleep "$(printf '0.%03d' $((RANDOM % 60)))"; }

# --- the game's files ---------------------------------------------------------------------------
DATA=$WORK/data
mkdir -p "$DATA"
completed=0
lost=0
for ((i = 1; i <= N; i++)); do
  "$LOOP" save "$DATA" >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  pause
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  last=$(grep -o 'saved [0-9]*' "$WORK/out" | tail -n 1 | cut -d' ' -f2 || true)
  [ -n "$last" ] && completed=$last
  if ! "$LOOP" check "$DATA" "$completed" >"$WORK/check" 2>&1; then
    lost=$((lost + 1))
    echo "crash-test: kill $i: $(cat "$WORK/check")" >&2
    # Go on from what is there, so that one loss is counted once.
    completed=0
  fi
done
leftovers=$(find "$DATA" -name '*.tmp*' | wc -l)
echo "crash-test: game files: $N kills, $lost lost, last progress $completed, $leftovers temporary files left"

# --- the back end's admin writes ----------------------------------------------------------------
DB=$WORK/backend.sqlite
A=("$BACKEND" admin --db "$DB")
"${A[@]}" project set --id 7 --name Crash --brand Vornic --category Puzzle --new-signature >/dev/null
ADMIN_N=$(( N / 4 > 10 ? N / 4 : 10 ))
done_writes=0
corrupt=0
admin_lost=0
for ((i = 1; i <= ADMIN_N; i++)); do
  # A stream of writes, each its own process (as an operator's script would run them).
  # In a session of its own, so that one kill of its process group ends the loop and the write.
  setsid bash -c 'j=0; while true; do j=$((j + 1)); "$@" promo add --project 7 --text "text $j" || exit 1; done' \
    loop "${A[@]}" >"$WORK/admin.out" 2>/dev/null &
  pid=$!
  pause
  pause
  # Before setsid has run there is no such group yet: then the process itself is killed.
  kill -9 -- "-$pid" 2>/dev/null || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  done_writes=$((done_writes + $(grep -c '^added promo text' "$WORK/admin.out" || true)))
  # A killed admin process may not have exited yet (its lock goes when it has): checks wait for it.
  check=$(sqlite3 -cmd '.timeout 5000' "$DB" 'PRAGMA integrity_check;' 2>&1 || true)
  if [ "$check" != ok ]; then
    corrupt=$((corrupt + 1))
    echo "crash-test: admin kill $i: integrity_check: $check" >&2
  fi
  stored=$(sqlite3 -cmd '.timeout 5000' "$DB" 'SELECT COUNT(*) FROM promo_texts WHERE project_id = 7;' 2>&1 || true)
  if ! [[ "$stored" =~ ^[0-9]+$ ]]; then
    corrupt=$((corrupt + 1))
    echo "crash-test: admin kill $i: the texts cannot be counted: $stored" >&2
    continue
  fi
  # Every completed write is there; at most one more (killed after its commit, before its line).
  if [ "$stored" -lt "$done_writes" ]; then
    admin_lost=$((admin_lost + 1))
    echo "crash-test: admin kill $i: $stored texts stored, $done_writes writes completed" >&2
  fi
  done_writes=$stored
done
echo "crash-test: admin writes: $ADMIN_N kills, $done_writes texts stored, $corrupt failed integrity checks, $admin_lost lost"

if [ "$lost" -ne 0 ] || [ "$corrupt" -ne 0 ] || [ "$admin_lost" -ne 0 ]; then
  exit 1
fi
echo "crash-test: 0 lost"
