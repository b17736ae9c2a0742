#!/usr/bin/env bash
# The PostgreSQL server of one test run (CTest fixture backend_postgres):
#   postgres-fixture.sh start STATE   # starts a throw-away server, writes "uri URI" and "dir DIR" to STATE
#   postgres-fixture.sh stop STATE    # stops it and removes its folder
# Where no server can be installed, STATE says "unavailable REASON" and the "pg." tests skip with it.
# A server that fails to start is written as "failed REASON": the tests then fail, saying why.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../scripts/throwaway-postgres.sh"
cmd=${1:?start or stop}
state=${2:?state file}

stop_old() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(sed -n 's/^dir //p' "$state")
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    bash "$script" stop "$dir" || true
    rm -rf -- "$dir"
  fi
  rm -f -- "$state"
}

case "$cmd" in
  start)
    stop_old
    dir=$(mktemp -d /tmp/lumo-pg-XXXXXX)
    chmod 755 "$dir"
    uri=$(bash "$script" start "$dir" 2>"$dir/start.err")
    rc=$?
    if [ $rc -eq 0 ]; then
      printf 'uri %s\ndir %s\n' "$uri" "$dir" >"$state"
      echo "postgres-fixture: PostgreSQL test server at $uri"
    elif [ $rc -eq 3 ]; then
      printf 'unavailable %s\ndir %s\n' "$(head -n1 "$dir/start.err")" "$dir" >"$state"
      echo "postgres-fixture: no PostgreSQL server, the pg. tests skip: $(head -n1 "$dir/start.err")"
    else
      printf 'failed the PostgreSQL server of the tests did not start: %s\ndir %s\n' \
        "$(tr '\n' ' ' <"$dir/start.err")" "$dir" >"$state"
      cat "$dir/start.err" >&2
      exit 1
    fi
    ;;
  stop)
    stop_old
    ;;
  *)
    echo "usage: $0 start|stop STATE" >&2
    exit 2
    ;;
esac
