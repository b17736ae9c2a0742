#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking need.
# Non-interactive and idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain (clang-format: the format check)
  build-essential cmake ninja-build pkg-config git ca-certificates clang-format
  # the faster linker CI links with (LUMO_LINKER=lld)
  lld
  # core libraries
  libglm-dev nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev
  # engine services
  libcurl4-openssl-dev libssl-dev libpng-dev libjpeg62-turbo-dev libbullet-dev libsdl2-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libepoxy-dev libimgui-dev
  fonts-dejavu-core
  # back end
  libboost-dev libsqlite3-dev sqlite3
  # back end past one machine: PostgreSQL store (libpq; a throw-away server in the tests), HAProxy
  postgresql libpq-dev haproxy
  # tests: loopback server, screenshots under a virtual display, media tools
  libcpp-httplib-dev xvfb xauth libgl1-mesa-dri ffmpeg
  # benchmarks: peak memory of a run (bench/startup)
  time
  # fuzz targets (scripts/fuzz.sh): clang 14 with libFuzzer and the sanitizer runtimes
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
