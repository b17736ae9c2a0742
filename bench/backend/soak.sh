#!/usr/bin/env bash
# Soak of lumo-backend on loopback: normal launches (a new connection each) beside hostile clients
# (distinct versions, 60 KB fields, oversize bodies, header floods, escaping file links, garbage) and
# slow ones (slowloris, pipelining clients that never read), for a bounded time. Passes when every
# normal answer was right, their p99 stayed within max(5 x the baseline p99, 20 ms) and the server's
# RSS stayed under the bound. Not run by CI.
#   bench/backend/soak.sh                     # 60 s, build dir build/
#   SECONDS_SOAK=300 THREADS=4 RSS_LIMIT_MB=256 bench/backend/soak.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${BUILD:-$ROOT/build}
B=$BUILD/apps/lumo-backend/lumo-backend
[ -x "$B" ] || { echo "soak: $B is missing; build lumo-backend first" >&2; exit 2; }
WORK=$(mktemp -d /tmp/lumo-soak-XXXXXX)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# shellcheck source=bench/backend/demo.sh
. "$ROOT/bench/backend/demo.sh"
demo_seed "$B" --db "$WORK/backend.sqlite" "$WORK/files"
"$B" serve --db "$WORK/backend.sqlite" --files "$WORK/files" --port 0 --port-file "$WORK/port" \
  --threads "${THREADS:-2}" --quiet --log "$WORK/server.log" &
server=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
PORT=$(cat "$WORK/port")
ulimit -n 4096 2>/dev/null || true
python3 "$ROOT/bench/backend/soak.py" --port "$PORT" --pid "$server" --project "$DEMO_PROJECT" --signature "$DEMO_SIGNATURE" \
  --platform "$DEMO_PLATFORM" --seconds "${SECONDS_SOAK:-60}" --rss-limit-mb "${RSS_LIMIT_MB:-256}" \
  --normal "${NORMAL:-16}" --slow "${SLOW:-200}"
