#!/usr/bin/env bash
# A throw-away PostgreSQL server for tests, the cluster script and benchmarks: a new cluster in a
# folder, on a random loopback port, run as an unprivileged user, trust authentication for the
# loopback only, fsync off (the data is thrown away).
#
#   scripts/throwaway-postgres.sh start DIR    # prints the URI, postgresql://lumo@127.0.0.1:PORT/lumo
#   scripts/throwaway-postgres.sh restart DIR  # stops and starts it again on the same port
#   scripts/throwaway-postgres.sh stop DIR     # stops it (DIR stays; remove it yourself)
#   scripts/throwaway-postgres.sh replica DIR PRIMARY_DIR
#                                              # a streaming read replica of the server in PRIMARY_DIR
#                                              # (pg_basebackup), on a port of its own; prints its URI
#
# Exit status 3 (and a message) when no PostgreSQL server is installed: callers skip then.
# As root the server runs as the system user "postgres" (made by Debian's package) through runuser.
set -euo pipefail

cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|restart|stop DIR | replica DIR PRIMARY_DIR" >&2
  exit 2
fi

bin=""
for candidate in /usr/lib/postgresql/*/bin; do
  [ -x "$candidate/initdb" ] && bin=$candidate
done
if [ -z "$bin" ]; then
  echo "throwaway-postgres: no PostgreSQL server installed (apt-get install postgresql)" >&2
  exit 3
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
      echo "throwaway-postgres: running as root and there is no user \"postgres\" to run the server" >&2
      exit 3
    fi
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

data="$dir/data"
log="$dir/server.log"

start_on() {
  local port=$1
  as_owner "$bin/pg_ctl" -D "$data" -l "$log" -w -t 30 \
    -o "-p $port -k $dir/socket -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null
}

# Starts the server on a random free port and writes it to DIR/port. Another process may take the
# port between the check and the start, so it tries again (20 times at most).
start_on_free_port() {
  local port
  for _ in $(seq 1 20); do
    port=$(( 20000 + RANDOM % 40000 ))
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      continue
    fi
    if start_on "$port" 2>/dev/null; then
      echo "$port" >"$dir/port"
      return 0
    fi
  done
  return 1
}

case "$cmd" in
  start)
    mkdir -p "$dir/socket"
    if [ "$(id -u)" -eq 0 ]; then
      chown -R postgres: "$dir"
    fi
    as_owner "$bin/initdb" -D "$data" -U lumo -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 || {
      cat "$dir/initdb.log" >&2
      exit 1
    }
    if start_on_free_port; then
      port=$(cat "$dir/port")
      as_owner "$bin/psql" -q -h 127.0.0.1 -p "$port" -U lumo -d postgres -c "CREATE DATABASE lumo" >/dev/null
      echo "postgresql://lumo@127.0.0.1:$port/lumo"
      exit 0
    fi
    echo "throwaway-postgres: could not start the server; its log:" >&2
    cat "$log" >&2 || true
    exit 1
    ;;
  replica)
    primary=${3:-}
    [ -n "$primary" ] && [ -f "$primary/port" ] || { echo "usage: $0 replica DIR PRIMARY_DIR" >&2; exit 2; }
    mkdir -p "$dir/socket"
    if [ "$(id -u)" -eq 0 ]; then
      chown -R postgres: "$dir"
    fi
    # A copy of the primary as it is now, which then follows its write-ahead log (standby.signal,
    # primary_conninfo and the slot's name written by -R); initdb's trust lines admit replication
    # from the loopback. The replication slot keeps the primary from recycling log the replica has
    # not received yet (a busy primary does so within a second); "stop" drops it.
    slot="lumo_replica_$$_$RANDOM"
    echo "$slot" >"$dir/slot"
    cp "$primary/port" "$dir/primary-port"
    as_owner "$bin/pg_basebackup" -h 127.0.0.1 -p "$(cat "$primary/port")" -U lumo -D "$data" -R -X stream \
      -C -S "$slot" -c fast >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; exit 1; }
    if start_on_free_port; then
      echo "postgresql://lumo@127.0.0.1:$(cat "$dir/port")/lumo"
      exit 0
    fi
    echo "throwaway-postgres: could not start the replica; its log:" >&2
    cat "$log" >&2 || true
    exit 1
    ;;
  restart)
    as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null
    start_on "$(cat "$dir/port")"
    ;;
  stop)
    if [ -f "$data/postmaster.pid" ]; then
      as_owner "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null || true
    fi
    if [ -f "$dir/slot" ] && [ -f "$dir/primary-port" ]; then
      as_owner "$bin/psql" -XAtq -h 127.0.0.1 -p "$(cat "$dir/primary-port")" -U lumo -d postgres \
        -c "SELECT pg_drop_replication_slot('$(cat "$dir/slot")') FROM pg_replication_slots WHERE slot_name = '$(cat "$dir/slot")'" \
        >/dev/null 2>&1 || true
      rm -f "$dir/slot"
    fi
    ;;
  *)
    echo "usage: $0 start|restart|stop DIR | replica DIR PRIMARY_DIR" >&2
    exit 2
    ;;
esac
