#!/usr/bin/env bash
# Load benchmark of lumo-backend against its two anchors, measured in the same run on this machine,
# all on loopback:
#   nginx-static  Debian's nginx serving the identical reply bytes as a static file (the limit);
#   php-fpm       PHP-FPM behind nginx answering from the same SQLite file with PDO (bench/backend/peer.php);
#   lumo          lumo-backend serve.
# For the project record and the placements, wrk with 64 connections, keep-alive and with
# "Connection: close" (a launch of the game opens a new connection). Prints requests per second,
# p99 latency and the ratios of lumo to the anchors.
#
#   bench/backend/run.sh                 # build dir: build-backend (built when the program is missing)
#   DURATION=10s REPEAT=5 THREADS=4 bench/backend/run.sh
#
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
# Server side and load side get their own cores, so that wrk does not steal from the servers.
THREADS=${THREADS:-$(( CORES >= 8 ? 4 : (CORES >= 4 ? 2 : 1) ))}
WRK_THREADS=${WRK_THREADS:-$(( CORES - THREADS >= 8 ? 8 : (CORES - THREADS > 0 ? CORES - THREADS : 1) ))}
PORT_STATIC=${PORT_STATIC:-18181}
PORT_PHP=${PORT_PHP:-18182}
PORT_LUMO=${PORT_LUMO:-18183}

SERVER_CPUS="0-$(( THREADS - 1 ))"
if (( CORES > THREADS )); then
  LOAD_CPUS="$THREADS-$(( CORES - 1 ))"
else
  LOAD_CPUS="$SERVER_CPUS"
fi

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
  ninja -C "$BUILD" lumo-backend >/dev/null
fi

# --- data ----------------------------------------------------------------------------------------
WORK=$(mktemp -d /tmp/lumo-bench.XXXXXX)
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
  [ -f "$WORK/nginx.pid" ] && kill "$(cat "$WORK/nginx.pid")" 2>/dev/null || true
  [ -f "$WORK/php-fpm.pid" ] && kill "$(cat "$WORK/php-fpm.pid")" 2>/dev/null || true
  sleep 0.3
  rm -rf "$WORK" "$LOGS"
}
trap cleanup EXIT

"$LUMO" seed --demo --db "$WORK/backend.sqlite" --files "$WORK/files" \
  --lumo-settings "$ROOT/content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json" \
  --qu-settings "$ROOT/content/Resources/Quorvane/Quenta/QuSettings.asset.json" >/dev/null
SETTINGS="$ROOT/content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json"
PROJECT=$(php -r '$j = json_decode(file_get_contents($argv[1]), true); echo $j["fields"]["ProjectID"];' "$SETTINGS")
SIGNATURE=$(php -r '$j = json_decode(file_get_contents($argv[1]), true); echo $j["fields"]["UserSignature"];' "$SETTINGS")
PLATFORM=$(php -r '$j = json_decode(file_get_contents($argv[1]), true); echo $j["fields"]["Platform"];' "$SETTINGS")
BODY_RECORD="ProjectId=$PROJECT&Signature=$SIGNATURE&Version=1.0.0&Platform=$PLATFORM"
BODY_PLACEMENTS="ProjectId=$PROJECT&Signature=$SIGNATURE&Platform=$PLATFORM"

# --- servers -------------------------------------------------------------------------------------
taskset -c "$SERVER_CPUS" "$LUMO" serve --db "$WORK/backend.sqlite" --files "$WORK/files" --port "$PORT_LUMO" \
  --threads "$THREADS" --log "$LOGS/lumo.log" 2>"$WORK/lumo.err" &
PIDS+=($!)

mkdir -p "$WORK/static/lumo" "$WORK/nginx"
cat > "$WORK/php-fpm.conf" <<EOF
[global]
pid = $WORK/php-fpm.pid
error_log = $WORK/php-fpm.log
daemonize = yes
[lumo]
user = root
group = root
listen = $WORK/php-fpm.sock
pm = static
pm.max_children = $(( THREADS * 4 ))
pm.max_requests = 0
clear_env = yes
env[LUMO_DB] = $WORK/backend.sqlite
php_admin_value[opcache.enable] = 1
EOF
taskset -c "$SERVER_CPUS" "$PHP_FPM" -R -y "$WORK/php-fpm.conf"

cat > "$WORK/nginx.conf" <<EOF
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
  server {
    # The limit: the reply bytes as a static file (a POST to a static file is answered like a GET).
    listen 127.0.0.1:$PORT_STATIC reuseport deferred backlog=4096;
    root $WORK/static;
    default_type application/json;
    location / { error_page 405 =200 \$uri; }
  }
  server {
    listen 127.0.0.1:$PORT_PHP reuseport deferred backlog=4096;
    location ~ ^/lumo/(fetchproject|fetchadplacements)\.php\$ {
      include /etc/nginx/fastcgi_params;
      fastcgi_param SCRIPT_FILENAME $HERE/peer.php;
      fastcgi_param SCRIPT_NAME \$fastcgi_script_name;
      fastcgi_pass unix:$WORK/php-fpm.sock;
    }
  }
}
EOF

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
done
taskset -c "$SERVER_CPUS" "$NGINX" -p "$WORK" -c "$WORK/nginx.conf" -e "$WORK/nginx-error.log"
wait_port "$PORT_STATIC"
wait_port "$PORT_PHP"

# The three must answer the same bytes.
for f in fetchproject fetchadplacements; do
  body=$BODY_RECORD; [ $f = fetchadplacements ] && body=$BODY_PLACEMENTS
  want=$(cat "$WORK/static/lumo/$f.php")
  for port in "$PORT_STATIC" "$PORT_PHP"; do
    got=$(curl -s -X POST -H 'Content-Type: application/x-www-form-urlencoded' --data "$body" "http://127.0.0.1:$port/lumo/$f.php")
    if [ "$got" != "$want" ]; then
      say "port $port answers $f.php differently:"; say "  want $want"; say "  got  $got"; exit 1
    fi
  done
done
say "servers on cores $SERVER_CPUS ($THREADS workers each), wrk on cores $LOAD_CPUS ($WRK_THREADS threads)"

# --- load ----------------------------------------------------------------------------------------
to_ms() { # wrk latency text (e.g. 812.00us, 1.23ms, 2.01s) in milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n = n; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'
}
declare -A RPS P99 ERR RUNS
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
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  bad=$(awk '/Non-2xx/ { n += $NF } /Socket errors/ { gsub(",", ""); n += $4 + $6 + $8 + $10 } END { print n + 0 }' <<<"$out")
  ERR[$name/$op/$mode]=$(( ${ERR[$name/$op/$mode]:-0} + bad ))
  RUNS[$name/$op/$mode]="${RUNS[$name/$op/$mode]:-}$rps $p99"$'\n'
  say "$(printf '%-13s %-10s %-10s %9s rps  p99 %8s ms  errors %s' "$name" "$op" "$mode" "$rps" "$p99" "$bad")"
}
say "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for op in record placements; do
  for mode in keepalive close; do
    for _ in $(seq 1 "$REPEAT"); do
      run nginx-static "$PORT_STATIC" "$op" "$mode"
      run php-fpm "$PORT_PHP" "$op" "$mode"
      run lumo "$PORT_LUMO" "$op" "$mode"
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
printf '\n%-11s %-10s | %12s %8s | %12s %8s | %12s %8s | %9s %9s\n' op connection "nginx rps" "p99 ms" \
  "php-fpm rps" "p99 ms" "lumo rps" "p99 ms" "lumo/ngx" "lumo/php"
printf '%s\n' "------------------------------------------------------------------------------------------------------------------"
for op in record placements; do
  for mode in keepalive close; do
    n=${RPS[nginx-static/$op/$mode]}; p=${RPS[php-fpm/$op/$mode]}; l=${RPS[lumo/$op/$mode]}
    printf '%-11s %-10s | %12s %8s | %12s %8s | %12s %8s | %9s %9s\n' "$op" "$mode" \
      "$n" "${P99[nginx-static/$op/$mode]}" "$p" "${P99[php-fpm/$op/$mode]}" "$l" "${P99[lumo/$op/$mode]}" \
      "$(awk -v a="$l" -v b="$n" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }')" \
      "$(awk -v a="$l" -v b="$p" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }')"
  done
done
errors=0
for k in "${!ERR[@]}"; do errors=$(( errors + ERR[$k] )); done
printf '\n%d cores; servers on %s with %d workers each; wrk -t%d -c%d -d%s on %s; median of %d runs; socket errors and non-2xx answers: %d\n' \
  "$CORES" "$SERVER_CPUS" "$THREADS" "$WRK_THREADS" "$CONNECTIONS" "$DURATION" "$LOAD_CPUS" "$REPEAT" "$errors"
