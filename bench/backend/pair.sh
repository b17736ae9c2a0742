#!/usr/bin/env bash
# lumo-backend on SQLite against lumo-backend on PostgreSQL, with the reply cache, measured so that a
# busy shared machine disturbs the comparison less than requests per second alone do:
#   - both servers run one worker on the same pinned core, PostgreSQL on a core of its own, wrk on
#     two more; the servers take turns (A B, then B A, ...), so both see the same neighbours;
#   - besides requests per second, the CPU time each server process (all its threads) and the whole
#     PostgreSQL cluster (all its processes) spent per answered request, from the scheduler's
#     per-task run time (/proc/PID/task/*/schedstat, nanoseconds): a neighbour that takes the core
#     away lowers the rate but not the time a request costs;
#   - medians over the paired runs, and the median of the per-pair ratios.
#
#   bench/backend/pair.sh                              # build dir: build-backend
#   FIRST_CPU=8 REPEAT=7 DURATION=3s bench/backend/pair.sh
#   PERF=1 bench/backend/pair.sh                       # also a perf profile of each server (record, keep-alive)
#
# Uses cores FIRST_CPU (servers), FIRST_CPU+1 (PostgreSQL), FIRST_CPU+2..3 (wrk). Not run by CI.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-backend}
DURATION=${DURATION:-3s}
REPEAT=${REPEAT:-5}
CONNECTIONS=${CONNECTIONS:-64}
FIRST_CPU=${FIRST_CPU:-0}
SERVER_CPU=$FIRST_CPU
PG_CPU=$(( FIRST_CPU + 1 ))
LOAD_CPUS="$(( FIRST_CPU + 2 ))-$(( FIRST_CPU + 3 ))"
OPS=${OPS:-record placements}
MODES=${MODES:-keepalive close}

say() { printf 'pair: %s\n' "$*" >&2; }
(( $(nproc) >= FIRST_CPU + 4 )) || { say "needs cores $FIRST_CPU to $(( FIRST_CPU + 3 ))"; exit 1; }
command -v wrk >/dev/null || { say "needs wrk (apt-get install wrk)"; exit 1; }

LUMO="$BUILD/apps/lumo-backend/lumo-backend"
if [ ! -x "$LUMO" ]; then
  say "building lumo-backend in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$BUILD" -j4 lumo-backend >/dev/null
fi

WORK=$(mktemp -d /tmp/lumo-pair.XXXXXX)
chmod 755 "$WORK"
LOGS=$WORK
if [ -d /dev/shm ] && [ -w /dev/shm ]; then LOGS=$(mktemp -d /dev/shm/lumo-pair-logs.XXXXXX); fi
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$ROOT/scripts/throwaway-postgres.sh" stop "$WORK/pg" >/dev/null 2>&1 || true
  sleep 0.2
  rm -rf "$WORK" "$LOGS"
}
trap cleanup EXIT

mkdir -p "$WORK/pg"
URI=$(taskset -c "$PG_CPU" bash "$ROOT/scripts/throwaway-postgres.sh" start "$WORK/pg")
POSTMASTER=$(head -n1 "$WORK/pg/data/postmaster.pid")
# shellcheck source=bench/backend/demo.sh
. "$HERE/demo.sh"
demo_seed "$LUMO" --db "$WORK/backend.sqlite" "$WORK/files"
demo_seed "$LUMO" --store "$URI" "$WORK/files-pg"
BODY_RECORD=$DEMO_BODY_RECORD
BODY_PLACEMENTS=$DEMO_BODY_PLACEMENTS

taskset -c "$SERVER_CPU" "$LUMO" serve --db "$WORK/backend.sqlite" --files "$WORK/files" --port 0 \
  --port-file "$WORK/sqlite.port" --threads 1 --log "$LOGS/sqlite.log" 2>"$WORK/sqlite.err" &
PIDS+=($!); PID_SQLITE=$!
taskset -c "$SERVER_CPU" "$LUMO" serve --store "$URI" --files "$WORK/files-pg" --port 0 \
  --port-file "$WORK/pg.port" --threads 1 --log "$LOGS/pg.log" 2>"$WORK/pg.err" &
PIDS+=($!); PID_PG=$!
# Each server on a free port of its own choosing, written once it listens.
for name in sqlite pg; do
  for _ in $(seq 1 100); do [ -s "$WORK/$name.port" ] && break; sleep 0.05; done
  [ -s "$WORK/$name.port" ] || { say "the $name server did not start:"; cat "$WORK/$name.err" >&2; exit 1; }
done
PORT_SQLITE=$(cat "$WORK/sqlite.port")
PORT_PG=$(cat "$WORK/pg.port")
declare -A PORT_OF=([sqlite]=$PORT_SQLITE [pg]=$PORT_PG) PID_OF=([sqlite]=$PID_SQLITE [pg]=$PID_PG)
for body in "$BODY_RECORD" "$BODY_PLACEMENTS"; do
  path=/lumo/fetchproject.php; [ "$body" = "$BODY_PLACEMENTS" ] && path=/lumo/fetchadplacements.php
  a=$(curl -s --data "$body" "http://127.0.0.1:$PORT_SQLITE$path")
  b=$(curl -s --data "$body" "http://127.0.0.1:$PORT_PG$path")
  [ "$a" = "$b" ] && [ -n "$a" ] || { say "the two servers answer $path differently: $a / $b"; exit 1; }
done

run_ns() { # run time in ns of every thread of the given processes
  local t=0 pid f
  for pid in "$@"; do
    for f in /proc/"$pid"/task/*/schedstat; do
      [ -r "$f" ] && t=$(( t + $(cut -d' ' -f1 "$f" 2>/dev/null || echo 0) ))
    done
  done
  echo "$t"
}
pg_pids() { # the postmaster and its children
  echo "$POSTMASTER"
  awk -v p="$POSTMASTER" '$4 == p { print $1 }' /proc/[0-9]*/stat 2>/dev/null || true
}

declare -A ROWS
run() { # name op mode -> appends "rps server_us pg_us" to ROWS[name/op/mode]
  local name=$1 op=$2 mode=$3 body path close=0 out s0 s1 p0 p1 n rps bad
  body=$BODY_RECORD path=/lumo/fetchproject.php
  [ "$op" = placements ] && body=$BODY_PLACEMENTS path=/lumo/fetchadplacements.php
  [ "$mode" = close ] && close=1
  : >"$LOGS/$name.log"
  LUMO_BODY=$body LUMO_CLOSE=$close taskset -c "$LOAD_CPUS" wrk -t2 -c "$CONNECTIONS" -d 1s \
    -s "$HERE/post.lua" "http://127.0.0.1:${PORT_OF[$name]}$path" >/dev/null 2>&1 || true
  local pgs
  pgs=$(pg_pids)
  s0=$(run_ns "${PID_OF[$name]}")
  # shellcheck disable=SC2086
  p0=$(run_ns $pgs)
  out=$(LUMO_BODY=$body LUMO_CLOSE=$close taskset -c "$LOAD_CPUS" wrk -t2 -c "$CONNECTIONS" -d "$DURATION" \
    -s "$HERE/post.lua" "http://127.0.0.1:${PORT_OF[$name]}$path" 2>&1)
  s1=$(run_ns "${PID_OF[$name]}")
  # shellcheck disable=SC2086
  p1=$(run_ns $pgs)
  n=$(awk '/requests in/ { print $1 }' <<<"$out")
  rps=$(awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out")
  bad=$(awk '/Non-2xx/ { n += $NF } /Socket errors/ { gsub(",", ""); n += $4 + $6 + $8 + $10 } END { print n + 0 }' <<<"$out")
  (( bad == 0 )) || { say "$name $op $mode: $bad failed requests"; exit 1; }
  local row
  row=$(awk -v n="$n" -v r="$rps" -v s=$(( s1 - s0 )) -v p=$(( p1 - p0 )) \
    'BEGIN { printf "%d %.2f %.3f", r, s / n / 1000, p / n / 1000 }')
  ROWS[$name/$op/$mode]+="$row"$'\n'
  say "$(printf '%-7s %-10s %-9s %8s rps  server %6s us/req  postgres %7s us/req' "$name" "$op" "$mode" $row)"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
say "load average before: $(cut -d' ' -f1-3 /proc/loadavg); servers on core $SERVER_CPU, PostgreSQL on $PG_CPU, wrk on $LOAD_CPUS"
for op in $OPS; do
  for mode in $MODES; do
    for i in $(seq 1 "$REPEAT"); do
      if (( i % 2 )); then order="sqlite pg"; else order="pg sqlite"; fi
      for name in $order; do run "$name" "$op" "$mode"; done
    done
  done
done
say "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

printf '\n| operation | mode | sqlite rps | pg rps | median of pair ratios pg/sqlite (rps) | sqlite server us/req | pg server us/req | ratio pg/sqlite (CPU) | PostgreSQL us/req |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
col() { printf '%s' "$1" | awk -v c="$2" '{ print $c }' | median; }
for op in $OPS; do
  for mode in $MODES; do
    a=${ROWS[sqlite/$op/$mode]} b=${ROWS[pg/$op/$mode]}
    ratios=$(paste -d' ' <(printf '%s' "$a") <(printf '%s' "$b") | awk '{ printf "%.4f\n", $4 / $1 }' | median)
    ca=$(col "$a" 2) cb=$(col "$b" 2)
    printf '| %s | %s | %s | %s | %.2fx | %s | %s | %.2fx | %s |\n' "$op" "$mode" "$(col "$a" 1)" "$(col "$b" 1)" \
      "$ratios" "$ca" "$cb" "$(awk -v x="$cb" -v y="$ca" 'BEGIN { print x / y }')" "$(col "$b" 3)"
  done
done
printf '\nmedians of %d paired runs of %s each, wrk -t2 -c%d; one worker per server\n' "$REPEAT" "$DURATION" "$CONNECTIONS"

if [ "${PERF:-0}" = 1 ] && command -v perf >/dev/null; then
  for name in sqlite pg; do
    perf record -q -o "${PERF_DIR:-$WORK}/$name.perf" -p "${PID_OF[$name]}" -- sleep 3 >/dev/null 2>&1 &
    perf_pid=$!
    LUMO_BODY=$BODY_RECORD LUMO_CLOSE=0 taskset -c "$LOAD_CPUS" wrk -t2 -c "$CONNECTIONS" -d 3s \
      -s "$HERE/post.lua" "http://127.0.0.1:${PORT_OF[$name]}/lumo/fetchproject.php" >/dev/null 2>&1
    wait "$perf_pid" || true
    printf '\n--- perf, %s, record keep-alive: share of the samples by library, then the top symbols outside the kernel ---\n' "$name"
    perf report -q -i "${PERF_DIR:-$WORK}/$name.perf" --no-children --sort dso 2>/dev/null | awk 'NF { printf "  %s %s\n", $1, $2 }' | head -n 8 || true
    perf report -q -i "${PERF_DIR:-$WORK}/$name.perf" --no-children --sort dso,symbol 2>/dev/null | awk 'NF && $3 != "[k]" { $1 = $1; print "  " substr($0, 1, 120) }' | head -n 15 || true
  done
fi
