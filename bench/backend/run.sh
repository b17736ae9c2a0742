#!/usr/bin/env bash
# Load benchmark of lumo-backend: every configuration side by side in one run on this machine, all on
# loopback; wrk with 64 connections, keep-alive and "Connection: close" (a launch of the game opens a
# new connection), for the project record and the placements:
#   nginx-return   Debian's nginx answering the identical reply bytes with "return 200" and the same
#                  header set (Server, Date, Content-Type, Content-Length): the fair limit;
#   nginx-static   the bytes as a static file, the POST answered through "error_page 405 =200" (the
#                  first version of this benchmark: an internal redirect and more header bytes);
#   php-persist    PHP-FPM behind nginx answering from the same SQLite file with PDO on a persistent
#                  connection (bench/backend/peer.php): the fair PHP peer;
#   php-open       the same, opening the SQLite file on every request;
#   lumo-sqlite    lumo-backend serve --db             lumo-sqlite-nc  the same with --no-cache;
#   lumo-pg        lumo-backend serve --store (PostgreSQL)  lumo-pg-nc  the same with --no-cache;
#   lumo-pg-x2     two lumo-backend servers on PostgreSQL behind HAProxy (scripts/run-cluster.sh), one
#                  worker each, on the cores of one single server: what the balancer costs.
# Prints requests per second, p99 latency, ratios, and the CPU time HAProxy spends per request.
#
#   bench/backend/run.sh                 # build dir: build-backend (built when the program is missing)
#   DURATION=10s REPEAT=5 FIRST_CPU=4 bench/backend/run.sh
#
# The machine is shared: the benchmark uses 4 cores, FIRST_CPU to FIRST_CPU+3 (taskset): the servers,
# PostgreSQL and HAProxy on the first two, wrk on the other two.
# Installs wrk, nginx, php-fpm and php-sqlite3 with apt-get when they are missing. Not run by CI.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${BUILD:-$ROOT/build-backend}
DURATION=${DURATION:-4s}
# Each configuration is measured REPEAT times, interleaved with the others; the table shows the median
# run (by requests per second), which keeps one disturbed run on a shared machine out of the figures.
REPEAT=${REPEAT:-3}
CONNECTIONS=${CONNECTIONS:-64}
CORES=$(nproc)
FIRST_CPU=${FIRST_CPU:-0}
if (( CORES >= FIRST_CPU + 4 )); then
  SERVER_CPUS="$FIRST_CPU-$(( FIRST_CPU + 1 ))"
  LOAD_CPUS="$(( FIRST_CPU + 2 ))-$(( FIRST_CPU + 3 ))"
  THREADS=${THREADS:-2}
  WRK_THREADS=${WRK_THREADS:-2}
else
  SERVER_CPUS="0-$(( CORES - 1 ))"
  LOAD_CPUS=$SERVER_CPUS
  THREADS=${THREADS:-1}
  WRK_THREADS=${WRK_THREADS:-1}
fi
PORT_STATIC=${PORT_STATIC:-18181}
PORT_PHP=${PORT_PHP:-18182}
PORT_LUMO=${PORT_LUMO:-18183}
PORT_RETURN=${PORT_RETURN:-18184}
PORT_PHP_OPEN=${PORT_PHP_OPEN:-18185}
PORT_LUMO_NC=${PORT_LUMO_NC:-18186}
PORT_PG=${PORT_PG:-18187}
PORT_PG_NC=${PORT_PG_NC:-18188}

say() { printf 'bench: %s\n' "$*" >&2; }

# --- tools ---------------------------------------------------------------------------------------
need=()
command -v wrk >/dev/null || need+=(wrk)
command -v nginx >/dev/null || [ -x /usr/sbin/nginx ] || need+=(nginx)
ls /usr/sbin/php-fpm* >/dev/null 2>&1 || need+=(php-fpm)
PHP_MODULES=$(php -m 2>/dev/null || true)
grep -qi '^pdo_sqlite$' <<<"$PHP_MODULES" || need+=(php-sqlite3)
if [ ${#need[@]} -gt 0 ]; then
  say "installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  # Keep the packages' own services from starting on ports 80 and the default socket.
  guard=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    guard=1
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  [ $guard -eq 1 ] && $SUDO rm -f /usr/sbin/policy-rc.d
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
PHP_FPM=$(ls /usr/sbin/php-fpm* | head -n1)
# opcache, as PHP runs in production, when the distribution ships it for this PHP version.
PHP_VERSION=$(php -r 'echo PHP_MAJOR_VERSION.".".PHP_MINOR_VERSION;')
if ! grep -qi 'opcache' <<<"$(php -m 2>/dev/null || true)"; then
  if apt-cache show "php$PHP_VERSION-opcache" >/dev/null 2>&1; then
    say "installing php$PHP_VERSION-opcache"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "php$PHP_VERSION-opcache" >/dev/null || true
  fi
fi

LUMO="$BUILD/apps/lumo-backend/lumo-backend"
if [ ! -x "$LUMO" ]; then
  say "building lumo-backend in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$BUILD" -j4 lumo-backend >/dev/null
fi

# --- data ----------------------------------------------------------------------------------------
WORK=$(mktemp -d /tmp/lumo-bench.XXXXXX)
chmod 755 "$WORK"
# Request logs (lumo's and nginx's alike) go to memory when the machine has a tmpfs: a few hundred MB
# of log per run would otherwise start the kernel's disk write-back in the middle of the next runs.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  LOGS=$(mktemp -d /dev/shm/lumo-bench-logs.XXXXXX)
else
  LOGS=$WORK
fi
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$WORK/cluster/cluster.env" ] && bash "$ROOT/scripts/run-cluster.sh" stop "$WORK/cluster" >/dev/null 2>&1
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  [ -f "$WORK/php-fpm.pid" ] && kill "$(cat "$WORK/php-fpm.pid")" 2>/dev/null || true
  sleep 0.3
  rm -rf "$WORK" "$LOGS"
}
trap cleanup EXIT

# shellcheck source=bench/backend/demo.sh
. "$HERE/demo.sh"
demo_seed "$LUMO" --db "$WORK/backend.sqlite" "$WORK/files"
BODY_RECORD=$DEMO_BODY_RECORD
BODY_PLACEMENTS=$DEMO_BODY_PLACEMENTS

# --- servers -------------------------------------------------------------------------------------
taskset -c "$SERVER_CPUS" "$LUMO" serve --db "$WORK/backend.sqlite" --files "$WORK/files" --port "$PORT_LUMO" \
  --threads "$THREADS" --log "$LOGS/lumo.log" 2>"$WORK/lumo.err" &
PIDS+=($!)
taskset -c "$SERVER_CPUS" "$LUMO" serve --db "$WORK/backend.sqlite" --files "$WORK/files" --port "$PORT_LUMO_NC" \
  --threads "$THREADS" --no-cache --log "$LOGS/lumo.log" 2>"$WORK/lumo-nc.err" &
PIDS+=($!)

# PostgreSQL with two servers behind HAProxy (one worker each: the pair has the cores of one single
# server), and the single servers on the same database. PostgreSQL runs on the server cores too.
SERVER_THREADS=1 HAPROXY_THREADS=1 LUMO_BACKEND="$LUMO" taskset -c "$SERVER_CPUS" \
  bash "$ROOT/scripts/run-cluster.sh" start "$WORK/cluster" 2 >"$WORK/cluster.out" 2>"$WORK/cluster.err" || {
  say "the PostgreSQL cluster did not start:"; cat "$WORK/cluster.err" >&2; exit 1; }
PG_STORE=$(sed -n 's/^STORE=//p' "$WORK/cluster/cluster.env")
PORT_CLUSTER=$(sed -n 's/^BALANCER=http:\/\/127.0.0.1://p' "$WORK/cluster/cluster.env")
HAPROXY_PID=$(sed -n 's/^HAPROXY_PID=//p' "$WORK/cluster/cluster.env")
CLUSTER_PIDS=$(sed -n 's/^SERVER_[0-9]*_PID=//p' "$WORK/cluster/cluster.env")
taskset -c "$SERVER_CPUS" "$LUMO" serve --store "$PG_STORE" --files "$WORK/cluster/files" --port "$PORT_PG" \
  --threads "$THREADS" --log "$LOGS/lumo.log" 2>"$WORK/lumo-pg.err" &
PIDS+=($!)
taskset -c "$SERVER_CPUS" "$LUMO" serve --store "$PG_STORE" --files "$WORK/cluster/files" --port "$PORT_PG_NC" \
  --threads "$THREADS" --no-cache --log "$LOGS/lumo.log" 2>"$WORK/lumo-pg-nc.err" &
PIDS+=($!)

mkdir -p "$WORK/static/lumo" "$WORK/nginx"
{
  echo "[global]"
  echo "pid = $WORK/php-fpm.pid"
  echo "error_log = $WORK/php-fpm.log"
  echo "daemonize = yes"
  for pool in persist open; do
    echo "[lumo-$pool]"
    echo "user = root"
    echo "group = root"
    echo "listen = $WORK/php-fpm-$pool.sock"
    echo "pm = static"
    echo "pm.max_children = $(( THREADS * 4 ))"
    echo "pm.max_requests = 0"
    echo "clear_env = yes"
    echo "env[LUMO_DB] = $WORK/backend.sqlite"
    echo "env[LUMO_PERSISTENT] = $([ $pool = persist ] && echo 1 || echo 0)"
    echo "php_admin_value[opcache.enable] = 1"
  done
} >"$WORK/php-fpm.conf"
taskset -c "$SERVER_CPUS" "$PHP_FPM" -R -y "$WORK/php-fpm.conf"

wait_port() {
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.05
  done
  say "nothing listens on port $1"; exit 1
}
wait_port "$PORT_LUMO"
for f in fetchproject fetchadplacements; do
  body=$BODY_RECORD; [ $f = fetchadplacements ] && body=$BODY_PLACEMENTS
  curl -s -X POST --data "$body" "http://127.0.0.1:$PORT_LUMO/lumo/$f.php" -o "$WORK/static/lumo/$f.php"
  # "return 200" takes the reply as an nginx string in single quotes: no quote, "$" or backslash in it.
  if grep -q "['\$\\]" "$WORK/static/lumo/$f.php"; then say "the $f reply has characters nginx would read"; exit 1; fi
done
REPLY_RECORD=$(cat "$WORK/static/lumo/fetchproject.php")
REPLY_PLACEMENTS=$(cat "$WORK/static/lumo/fetchadplacements.php")

php_server() { # port pool
  cat <<NGX
  server {
    listen 127.0.0.1:$1 reuseport deferred backlog=4096;
    location ~ ^/lumo/(fetchproject|fetchadplacements)\.php\$ {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $HERE/peer.php;
      fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
      fastcgi_pass unix:$WORK/php-fpm-$2.sock;
    }
  }
NGX
}
cat > "$WORK/nginx.conf" <<NGX
user root;
worker_processes $THREADS;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log warn;
events { worker_connections 8192; }
http {
  access_log $LOGS/nginx-access.log combined buffer=32k flush=1s;
  client_body_temp_path $WORK/nginx/body;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  proxy_temp_path $WORK/nginx/proxy;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 30s;
  keepalive_requests 1000000;
  open_file_cache max=64 inactive=60s;
  open_file_cache_valid 60s;
  server_tokens off;
  server {
    # The fair limit: the reply from memory with Server, Date, Content-Type and Content-Length (and
    # the "Connection: keep-alive" that nginx always adds).
    listen 127.0.0.1:$PORT_RETURN reuseport deferred backlog=4096;
    default_type application/json;
    location = /lumo/fetchproject.php { return 200 '$REPLY_RECORD'; }
    location = /lumo/fetchadplacements.php { return 200 '$REPLY_PLACEMENTS'; }
  }
  server {
    # The first version's limit: a static file; nginx answers a POST to it with 405, redirected.
    listen 127.0.0.1:$PORT_STATIC reuseport deferred backlog=4096;
    root $WORK/static;
    default_type application/json;
    location / { error_page 405 =200 \$uri; }
  }
$(php_server "$PORT_PHP" persist)
$(php_server "$PORT_PHP_OPEN" open)
}
NGX
taskset -c "$SERVER_CPUS" "$NGINX" -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/nginx-error.log"

# ONLY="lumo-sqlite lumo-pg" measures only those (for a closer look at two of them).
# shellcheck disable=SC2206
NAMES=(${ONLY:-nginx-return nginx-static php-persist php-open lumo-sqlite lumo-sqlite-nc lumo-pg lumo-pg-nc lumo-pg-x2})
declare -A PORT_OF=([nginx-return]=$PORT_RETURN [nginx-static]=$PORT_STATIC [php-persist]=$PORT_PHP
  [php-open]=$PORT_PHP_OPEN [lumo-sqlite]=$PORT_LUMO [lumo-sqlite-nc]=$PORT_LUMO_NC [lumo-pg]=$PORT_PG
  [lumo-pg-nc]=$PORT_PG_NC [lumo-pg-x2]=$PORT_CLUSTER)
for name in "${NAMES[@]}"; do wait_port "${PORT_OF[$name]}"; done

# Every configuration must answer the same bytes.
for f in fetchproject fetchadplacements; do
  body=$BODY_RECORD; [ $f = fetchadplacements ] && body=$BODY_PLACEMENTS
  want=$(cat "$WORK/static/lumo/$f.php")
  for name in "${NAMES[@]}"; do
    got=$(curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data "$body" \
      "http://127.0.0.1:${PORT_OF[$name]}/lumo/$f.php")
    if [ "$got" != "$want" ]; then
      say "$name answers $f.php differently:"; say "  want $want"; say "  got  $got"; exit 1
    fi
  done
done
# Header bytes of the project record's answer (keep-alive), for the record.
for name in nginx-return nginx-static lumo-sqlite lumo-pg-x2; do
  bytes=$(curl -s -D - -o /dev/null -X POST -H 'Content-Type: application/x-www-form-urlencoded' \
    --data "$BODY_RECORD" "http://127.0.0.1:${PORT_OF[$name]}/lumo/fetchproject.php" | wc -c)
  say "$name: $bytes header bytes"
done
say "servers on cores $SERVER_CPUS ($THREADS workers each), wrk on cores $LOAD_CPUS ($WRK_THREADS threads)"

# --- load ----------------------------------------------------------------------------------------
to_ms() { # wrk latency text (e.g. 812.00us, 1.23ms, 2.01s) in milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'
}
declare -A RPS P99 ERR RUNS TICKS REQS
LAST_REQUESTS=0
run() { # name port op mode: one measured run, appended to RUNS as "rps p99"
  local name=$1 port=$2 op=$3 mode=$4 body close=0 out rps p99 bad
  body=$BODY_RECORD; [ "$op" = placements ] && body=$BODY_PLACEMENTS
  local path=/lumo/fetchproject.php; [ "$op" = placements ] && path=/lumo/fetchadplacements.php
  [ "$mode" = close ] && close=1
  : > "$LOGS/lumo.log"; : > "$LOGS/nginx-access.log"
  # A short warm-up, then the measured run.
  LUMO_BODY=$body LUMO_CLOSE=$close taskset -c "$LOAD_CPUS" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" -d 1s \
    -s "$HERE/post.lua" "http://127.0.0.1:$port$path" >/dev/null 2>&1 || true
  out=$(LUMO_BODY=$body LUMO_CLOSE=$close taskset -c "$LOAD_CPUS" wrk -t "$WRK_THREADS" -c "$CONNECTIONS" \
    -d "$DURATION" --latency -s "$HERE/post.lua" "http://127.0.0.1:$port$path" 2>&1)
  rps=$(awk '/^Requests\/sec:/ { printf "%.0f", $2 }' <<<"$out")
  LAST_REQUESTS=$(awk '/requests in/ { print $1 }' <<<"$out")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  bad=$(awk '/Non-2xx/ { n += $NF } /Socket errors/ { gsub(",", ""); n += $4 + $6 + $8 + $10 } END { print n + 0 }' <<<"$out")
  ERR[$name/$op/$mode]=$(( ${ERR[$name/$op/$mode]:-0} + bad ))
  RUNS[$name/$op/$mode]="${RUNS[$name/$op/$mode]:-}$rps $p99"$'\n'
  say "$(printf '%-15s %-10s %-10s %9s rps  p99 %8s ms  errors %s' "$name" "$op" "$mode" "$rps" "$p99" "$bad")"
}
cpu_ticks() { # user + system clock ticks of the given processes
  local t=0 pid
  for pid in "$@"; do t=$(( t + $(awk '{ print $14 + $15 }' "/proc/$pid/stat") )); done
  echo "$t"
}
say "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for op in record placements; do
  for mode in keepalive close; do
    for _ in $(seq 1 "$REPEAT"); do
      for name in "${NAMES[@]}"; do
        if [ "$name" = lumo-pg-x2 ]; then
          # shellcheck disable=SC2086
          h0=$(cpu_ticks "$HAPROXY_PID"); s0=$(cpu_ticks $CLUSTER_PIDS)
        fi
        run "$name" "${PORT_OF[$name]}" "$op" "$mode"
        if [ "$name" = lumo-pg-x2 ]; then
          # shellcheck disable=SC2086
          TICKS[haproxy/$mode]=$(( ${TICKS[haproxy/$mode]:-0} + $(cpu_ticks "$HAPROXY_PID") - h0 ))
          # shellcheck disable=SC2086
          TICKS[servers/$mode]=$(( ${TICKS[servers/$mode]:-0} + $(cpu_ticks $CLUSTER_PIDS) - s0 ))
          REQS[$mode]=$(( ${REQS[$mode]:-0} + LAST_REQUESTS ))
        fi
      done
    done
  done
done
say "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for key in "${!RUNS[@]}"; do
  median=$(printf '%s' "${RUNS[$key]}" | sort -n -k1,1 | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }')
  RPS[$key]=${median%% *}
  P99[$key]=${median##* }
done

# --- table ---------------------------------------------------------------------------------------
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }
printf '\n| configuration |'
for op in record placements; do for mode in keepalive close; do printf ' %s %s rps | p99 ms |' "$op" "$mode"; done; done
printf '\n|---|---|---|---|---|---|---|---|---|\n'
for name in "${NAMES[@]}"; do
  printf '| %s |' "$name"
  for op in record placements; do
    for mode in keepalive close; do
      printf ' %s | %s |' "${RPS[$name/$op/$mode]}" "${P99[$name/$op/$mode]}"
    done
  done
  printf '\n'
done
printf '\n| ratio of requests per second | record keep-alive | record close | placements keep-alive | placements close |\n|---|---|---|---|---|\n'
for pair in "lumo-sqlite nginx-return" "lumo-sqlite php-persist" "lumo-sqlite nginx-static" "lumo-sqlite php-open" \
  "lumo-pg lumo-sqlite" "lumo-pg-nc lumo-sqlite-nc" "lumo-pg-x2 lumo-pg"; do
  read -r a b <<<"$pair"
  # With ONLY, the pairs of configurations that were not measured are left out.
  [ -n "${RPS[$a/record/keepalive]:-}" ] && [ -n "${RPS[$b/record/keepalive]:-}" ] || continue
  printf '| %s / %s |' "$a" "$b"
  for op in record placements; do
    for mode in keepalive close; do
      printf ' %s |' "$(ratio "${RPS[$a/$op/$mode]}" "${RPS[$b/$op/$mode]}")"
    done
  done
  printf '\n'
done
hz=$(getconf CLK_TCK)
printf '\n'
for mode in keepalive close; do
  awk -v t="${TICKS[haproxy/$mode]:-0}" -v s="${TICKS[servers/$mode]:-0}" -v n="${REQS[$mode]:-0}" -v hz="$hz" -v m="$mode" \
    'BEGIN { if (n > 0) printf "CPU per request through HAProxy (%s): HAProxy %.1f us, the two servers %.1f us\n", m, t / hz / n * 1e6, s / hz / n * 1e6 }'
done
errors=0
for k in "${!ERR[@]}"; do errors=$(( errors + ERR[$k] )); done
printf '\n%d cores here, 4 used: servers, PostgreSQL and HAProxy on %s (%d workers per single server; lumo-pg-x2 2 x 1), wrk -t%d -c%d -d%s on %s; median of %d runs; socket errors and non-2xx answers: %d\n' \
  "$CORES" "$SERVER_CPUS" "$THREADS" "$WRK_THREADS" "$CONNECTIONS" "$DURATION" "$LOAD_CPUS" "$REPEAT" "$errors"
