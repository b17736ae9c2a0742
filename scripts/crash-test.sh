#!/usr/bin/env bash
# Kills a program that saves in a loop at random moments, N times (default 1000), and checks after
# every kill that the save, the preferences and the scheduled reminders load with the progress of
# the last completed save or the one after it, never less. Then does the same to the back end's
# admin command writing into its database, checking `PRAGMA integrity_check` and that no completed
# write is lost; and kills whole admin commands (`seed --demo`, `project remove`) on SQLite and on a
# throw-away PostgreSQL server, checking that the store holds the state before or after the command.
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

# --- whole admin commands killed, on both stores: the old state or the new one, never a mix --------
# Each trial copies a prepared store, starts the real command on the copy, kills it after a random
# pause within the command's own run time, and compares everything stored (every table, rows
# sorted) with the store before the command and after an uninterrupted run of it. The kills land in
# the second half of the command's uninterrupted run time and a little past it.
# The seed makes its videos with ffmpeg first (most of its run) and writes the store after: in the
# killed runs a stand-in that only creates the video file takes its place, so that the kills land in
# the store's part as often as before it.
SETTINGS_ARGS=(--lumo-settings content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json
  --qu-settings content/Resources/Quorvane/Quenta/QuSettings.asset.json)
printf '#!/bin/sh\nfor a; do last=$a; done\n: >"$last"\n' >"$WORK/ffmpeg-stand-in"
chmod +x "$WORK/ffmpeg-stand-in"
chmod 755 "$WORK"
mkdir -p "$WORK/pg"
TRIALS=$(( N / 10 > 4 ? N / 10 : 4 ))
mixed=0
PG_DIR=""
PG_URI=""
if PG_URI=$(bash scripts/throwaway-postgres.sh start "$WORK/pg" 2>"$WORK/pg.err"); then
  PG_DIR=$WORK/pg
  trap 'bash scripts/throwaway-postgres.sh stop "$WORK/pg" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
else
  echo "crash-test: no PostgreSQL server, whole commands on SQLite only: $(head -n1 "$WORK/pg.err")" >&2
fi
pg_base() { echo "${PG_URI%/*}"; }
export PGOPTIONS="-c client_min_messages=warning"
# Everything stored, one sorted line per row ("table|values"). The write tokens of PostgreSQL's
# reconnection, its change generation and its schema version are bookkeeping, not data.
# The demo's identifiers for the other platforms and the promoted projects' credentials are random
# per seed: of those, only the length is compared.
select_of() { # table
  if [ "$1" = ad_keys ]; then
    echo "SELECT 'ad_keys', project_id, platform, network, length(ad_key), position FROM ad_keys;"
  elif [ "$1" = projects ]; then
    echo "SELECT 'projects', id, name, brand, category, length(signature_hash), sdk_signature_hash IS NULL FROM projects;"
  else
    echo "SELECT '$1', * FROM \"$1\";"
  fi
}
dump() { # kind location: in one read transaction, so that it is one moment's state
  local t sql="BEGIN;"
  if [ "$1" = sqlite ]; then
    [ -f "$2" ] || return 0
    for t in $(sqlite3 -cmd '.timeout 5000' "$2" "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"); do
      sql+=" $(select_of "$t")"
    done
    sqlite3 -cmd '.timeout 5000' -cmd '.mode quote' "$2" "$sql COMMIT;" | sort
  else
    # A killed client's session ends when the server notices; a COMMIT it sent before dying may
    # still be applied then. Wait for that (at most 10 s) before reading.
    for _ in $(seq 1 200); do
      [ "$(psql -XAt "$(pg_base)/postgres" -c "SELECT count(*) FROM pg_stat_activity WHERE datname = '${2##*/}'")" = 0 ] && break
      sleep 0.05
    done
    sql="BEGIN ISOLATION LEVEL REPEATABLE READ;"
    for t in $(psql -XAt "$2" -c "SELECT tablename FROM pg_tables WHERE schemaname = 'public' AND tablename NOT IN ('lumo_applied_writes', 'lumo_generation', 'lumo_schema') ORDER BY 1"); do
      sql+=" $(select_of "$t")"
    done
    printf '%s COMMIT;\n' "$sql" | psql -XAtq "$2" | sort
  fi
}
copy_store() { # kind from to: a copy of a prepared store ("" = a new, empty one)
  if [ "$1" = sqlite ]; then
    rm -f "$3" "$3"-*
    if [ -n "$2" ]; then sqlite3 "$2" ".backup '$3'"; fi
  else
    local name=${3##*/}
    psql -XAtq "$(pg_base)/postgres" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)"
    if [ -n "$2" ]; then
      psql -XAtq "$(pg_base)/postgres" -c "CREATE DATABASE $name TEMPLATE ${2##*/}"
    else
      psql -XAtq "$(pg_base)/postgres" -c "CREATE DATABASE $name"
    fi
  fi
}
location() { # kind name
  if [ "$1" = sqlite ]; then echo "$WORK/$2.sqlite"; else echo "$(pg_base)/$2"; fi
}
store_arg() { if [ "$1" = sqlite ]; then echo --db; else echo --store; fi; }
# The prepared stores: "seeded" is the demo changed by a few commands, so that a new seed differs.
prepare() { # kind
  local kind=$1 loc arg
  loc=$(location "$kind" seeded)
  arg=$(store_arg "$kind")
  copy_store "$kind" "" "$loc"
  "$BACKEND" seed --demo "$arg" "$loc" --files "$WORK/files-prep" "${SETTINGS_ARGS[@]}" >/dev/null
  "$BACKEND" admin "$arg" "$loc" record set --project 1001 --platform Google --show-ads false >/dev/null
  "$BACKEND" admin "$arg" "$loc" promo add --project 1002 --text "before the command" >/dev/null
  "$BACKEND" admin "$arg" "$loc" placement set --project 1001 --platform Google --name PauseScreen --type Both --use 0 >/dev/null
}
# One command, killed TRIALS times on copies of `from`.
kill_trials() { # kind from label command...
  local kind=$1 from=$2 label=$3 loc arg old new got took pause_ms i olds=0 news=0
  shift 3
  loc=$(location "$kind" trial)
  arg=$(store_arg "$kind")
  copy_store "$kind" "$from" "$loc"
  old=$(dump "$kind" "$loc")
  local start
  start=$(date +%s%N)
  TMPDIR=$WORK "$BACKEND" "${@/@STORE@/$arg}" >/dev/null 2>&1 || true
  took=$(( ($(date +%s%N) - start) / 1000000 + 1 ))
  new=$(dump "$kind" "$loc")
  for ((i = 1; i <= TRIALS; i++)); do
    copy_store "$kind" "$from" "$loc"
    rm -rf "$WORK/files-trial"
    TMPDIR=$WORK "$BACKEND" "${@/@STORE@/$arg}" >/dev/null 2>&1 &
    local pid=$!
    # In the second half of the run and a little past it: the store is written at the end.
    pause_ms=$(( took / 2 + RANDOM % (took * 6 / 10 + 1) ))
    sleep "$(printf '%d.%03d' $((pause_ms / 1000)) $((pause_ms % 1000)))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    got=$(dump "$kind" "$loc")
    if [ "$got" = "$old" ]; then
      olds=$((olds + 1))
    elif [ "$got" = "$new" ]; then
      news=$((news + 1))
    else
      mixed=$((mixed + 1))
      echo "crash-test: $kind, $label killed after $pause_ms ms: neither the old nor the new state:" >&2
      echo "  against the old state:" >&2
      diff <(printf '%s\n' "$old") <(printf '%s\n' "$got") | head -n 6 >&2 || true
      echo "  against the new state:" >&2
      diff <(printf '%s\n' "$new") <(printf '%s\n' "$got") | head -n 6 >&2 || true
    fi
  done
  echo "crash-test: $kind, $label (${took} ms uninterrupted): $TRIALS kills, $olds old state, $news new state"
}
KINDS=(sqlite)
[ -n "$PG_DIR" ] && KINDS+=(postgres)
for kind in "${KINDS[@]}"; do
  prepare "$kind"
  seeded=$(location "$kind" seeded)
  # @STORE@ becomes --db or --store; the location is the trial copy.
  trial=$(location "$kind" trial)
  kill_trials "$kind" "" "seed --demo on an empty store" \
    seed --demo @STORE@ "$trial" --files "$WORK/files-trial" --ffmpeg "$WORK/ffmpeg-stand-in" "${SETTINGS_ARGS[@]}"
  kill_trials "$kind" "$seeded" "seed --demo over a changed demo" \
    seed --demo @STORE@ "$trial" --files "$WORK/files-trial" --ffmpeg "$WORK/ffmpeg-stand-in" "${SETTINGS_ARGS[@]}"
  kill_trials "$kind" "$seeded" "project remove" admin @STORE@ "$trial" project remove --id 1001
done

if [ "$lost" -ne 0 ] || [ "$corrupt" -ne 0 ] || [ "$admin_lost" -ne 0 ] || [ "$mixed" -ne 0 ]; then
  exit 1
fi
echo "crash-test: 0 lost"
