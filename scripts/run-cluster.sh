#!/usr/bin/env bash
# A back end of several servers on this machine, loopback only: a throw-away PostgreSQL server with
# the demo data, N lumo-backend servers on it (one files folder shared by all), and Debian's HAProxy
# in front (round robin, health checks on /generate_204, a failed request retried on another server).
#
#   scripts/run-cluster.sh                     # start in a temporary folder, print the addresses,
#                                              # stop everything on Ctrl-C
#   scripts/run-cluster.sh start DIR [N]       # start with N servers (default 2), leave it running;
#                                              # DIR/cluster.env then names every address and process
#   scripts/run-cluster.sh kill-server DIR I   # kill server I (1..N) at once (SIGKILL)
#   scripts/run-cluster.sh restart-db DIR      # restart the PostgreSQL server
#   scripts/run-cluster.sh stop DIR            # stop everything started in DIR
#
# Environment: LUMO_BACKEND (the program; default build/apps/lumo-backend/lumo-backend),
# SERVER_THREADS (workers per server, default 2), HAPROXY_THREADS (default 2),
# CACHE (on; "off" starts the servers with --no-cache where the program has it).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${LUMO_BACKEND:-$ROOT/build/apps/lumo-backend/lumo-backend}
SERVER_THREADS=${SERVER_THREADS:-2}
HAPROXY_THREADS=${HAPROXY_THREADS:-2}

say() { printf 'run-cluster: %s\n' "$*" >&2; }

free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$(( 20000 + RANDOM % 40000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

wait_for_file() {
  for _ in $(seq 1 100); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

start() {
  local dir=$1 servers=${2:-2}
  command -v haproxy >/dev/null || [ -x /usr/sbin/haproxy ] || {
    say "HAProxy is not installed (scripts/install-deps.sh installs it)"
    exit 3
  }
  local haproxy
  haproxy=$(command -v haproxy || echo /usr/sbin/haproxy)
  [ -x "$BIN" ] || { say "no lumo-backend at $BIN (build it, or set LUMO_BACKEND)"; exit 1; }
  mkdir -p "$dir"
  chmod 755 "$dir"
  local env="$dir/cluster.env"
  : >"$env"

  # PostgreSQL.
  mkdir -p "$dir/pg"
  local uri rc=0
  uri=$(bash "$ROOT/scripts/throwaway-postgres.sh" start "$dir/pg") || rc=$?
  if [ $rc -ne 0 ]; then
    exit $rc
  fi
  echo "STORE=$uri" >>"$env"

  # The demo data, and the one files folder every server serves (an object store's stand-in).
  "$BIN" seed --demo --store "$uri" --files "$dir/files" \
    --lumo-settings "$ROOT/content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json" \
    --qu-settings "$ROOT/content/Resources/Quorvane/Quenta/QuSettings.asset.json" >"$dir/seed.log"
  echo "FILES=$dir/files" >>"$env"

  # The servers.
  local i ports=()
  for i in $(seq 1 "$servers"); do
    rm -f "$dir/server-$i.port"
    "$BIN" serve --store "$uri" --files "$dir/files" --port 0 --port-file "$dir/server-$i.port" \
      --threads "$SERVER_THREADS" --quiet --log "$dir/server-$i.log" </dev/null >"$dir/server-$i.out" 2>&1 &
    echo "SERVER_${i}_PID=$!" >>"$env"
  done
  for i in $(seq 1 "$servers"); do
    wait_for_file "$dir/server-$i.port" || { say "server $i did not start; see $dir/server-$i.log"; exit 1; }
    ports+=("$(tr -d '[:space:]' <"$dir/server-$i.port")")
    echo "SERVER_$i=http://127.0.0.1:${ports[$((i - 1))]}" >>"$env"
  done
  echo "SERVERS=$servers" >>"$env"

  # HAProxy: a request that meets a dead server (refused, reset, no answer) is sent again to
  # another one; the health check takes a dead server out within a second. The free port may be
  # taken by another program before HAProxy binds it: then again on another one.
  local port attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(free_port)
    {
      echo "global"
      echo "  maxconn 4096"
      echo "  nbthread $HAPROXY_THREADS"
      echo "defaults"
      echo "  mode http"
      echo "  timeout connect 1s"
      echo "  timeout client 30s"
      echo "  timeout server 5s"
      echo "  timeout http-keep-alive 30s"
      echo "  retries 3"
      echo "  option redispatch 1"
      echo "  retry-on all-retryable-errors"
      echo "  http-reuse always"
      echo "frontend lumo"
      echo "  bind 127.0.0.1:$port"
      echo "  default_backend servers"
      echo "backend servers"
      echo "  balance roundrobin"
      echo "  option httpchk GET /generate_204"
      echo "  http-check expect status 204"
      echo "  default-server check inter 500ms fall 2 rise 2"
      for i in $(seq 1 "$servers"); do
        echo "  server s$i 127.0.0.1:${ports[$((i - 1))]}"
      done
    } >"$dir/haproxy.cfg"
    if "$haproxy" -q -f "$dir/haproxy.cfg" -D -p "$dir/haproxy.pid" 2>"$dir/haproxy.err"; then
      break
    fi
    if [ "$attempt" = 8 ]; then
      say "HAProxy did not start:"; cat "$dir/haproxy.err" >&2; exit 1
    fi
  done
  wait_for_file "$dir/haproxy.pid" || { say "HAProxy did not start"; exit 1; }
  echo "BALANCER=http://127.0.0.1:$port" >>"$env"
  echo "HAPROXY_PID=$(head -n1 "$dir/haproxy.pid")" >>"$env"
  cat "$env"
}

value() { sed -n "s/^$2=//p" "$1/cluster.env"; }

stop() {
  local dir=$1
  [ -f "$dir/cluster.env" ] || return 0
  local pid
  pid=$(value "$dir" HAPROXY_PID)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  for pid in $(sed -n 's/^SERVER_[0-9]*_PID=//p' "$dir/cluster.env"); do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $(sed -n 's/^SERVER_[0-9]*_PID=//p' "$dir/cluster.env"); do
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  bash "$ROOT/scripts/throwaway-postgres.sh" stop "$dir/pg" || true
}

case "${1:-}" in
  start) start "${2:?DIR}" "${3:-2}" ;;
  stop) stop "${2:?DIR}" ;;
  kill-server) kill -KILL "$(value "${2:?DIR}" "SERVER_${3:?I}_PID")" ;;
  restart-db) bash "$ROOT/scripts/throwaway-postgres.sh" restart "${2:?DIR}/pg" ;;
  "")
    dir=$(mktemp -d /tmp/lumo-cluster-XXXXXX)
    trap 'stop "$dir"; rm -rf -- "$dir"' EXIT
    trap 'exit 0' INT TERM
    start "$dir" 2
    say "running; the game's back-end address is the BALANCER line above. Ctrl-C stops it."
    while true; do sleep 3600; done
    ;;
  *)
    echo "usage: $0 [start DIR [N] | stop DIR | kill-server DIR I | restart-db DIR]" >&2
    exit 2
    ;;
esac
