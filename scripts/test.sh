#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors and runs every test.
#   scripts/test.sh              the normal build (build/)
#   scripts/test.sh --sanitize   the AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
# From the environment: LUMO_DEBUG_INFO (full or lines) and LUMO_LINKER (e.g. lld) set those build
# options (cmake/BuildSpeed.cmake) when given; CTEST_PARALLEL_LEVEL the number of tests run at once
# (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build
EXTRA=()
if [ "${1:-}" = "--sanitize" ]; then
  BUILD_DIR=build-asan
  EXTRA=(-DLUMO_SANITIZE=ON -DLUMO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  shift
fi

[ -n "${LUMO_DEBUG_INFO:-}" ] && EXTRA+=(-DLUMO_DEBUG_INFO="$LUMO_DEBUG_INFO")
[ -n "${LUMO_LINKER+set}" ] && EXTRA+=(-DLUMO_LINKER="$LUMO_LINKER")

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DLUMO_WERROR=ON "${EXTRA[@]}" >/dev/null
cmake --build "$BUILD_DIR"
JOBS=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" "$@"
