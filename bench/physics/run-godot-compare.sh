#!/usr/bin/env bash
# The same scene in Godot 3 (Debian's godot3-server, whose 3D physics is Bullet too) and in our engine,
# for the same number of frames: prints each side's mean frame time and the ratio. Installs
# godot3-server with apt-get when it is missing. A benchmark: neither CI nor the tests run it.
#
#   bench/physics/run-godot-compare.sh [NODES] [FRAMES] [FROM]
#     NODES   objects with a per-frame script (default 1000); the scene also has NODES/10 trigger areas
#             and NODES/2 boxes that fall onto a ground, some of them through an area
#     FRAMES  frames to run, each with one physics step of 1/60 s (default 600)
#     FROM    frames at the start left out of the mean (default 10): 10 600 is the whole run, 10 120
#             the boxes falling, 300 600 the scene at rest
#   RUNS (default 3): each side runs that many times, alternately, and its fastest run counts (a busy
#   machine only ever slows a run down). OURS_ARGS: more options for our side (for example
#   "--sleep-delay=2" for Bullet's own sleep delay, "--reference-solver" for Bullet's own solver rows). BUILD_DIR (default build-physics-bench): where our side is
#   built, with the project's default optimised build type. LUMO_SKIP is passed on to CMake.
set -euo pipefail
cd "$(dirname "$0")/../.."

NODES=${1:-1000}
FRAMES=${2:-600}
FROM=${3:-10}
RUNS=${RUNS:-3}
BUILD_DIR=${BUILD_DIR:-build-physics-bench}

if ! command -v godot3-server >/dev/null 2>&1; then
  echo "run-godot-compare: installing godot3-server"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends godot3-server
fi

cmake -S . -B "$BUILD_DIR" -G Ninja ${LUMO_SKIP:+"-DLUMO_SKIP=$LUMO_SKIP"} >/dev/null
cmake --build "$BUILD_DIR" --target bench_physics_scene | grep -E "error|FAILED" || true
[ -x "$BUILD_DIR/bench/physics/bench_physics_scene" ] || { echo "run-godot-compare: build failed" >&2; exit 1; }

ours=()
godot=()
for _ in $(seq "$RUNS"); do
  ours+=("$("$BUILD_DIR/bench/physics/bench_physics_scene" --nodes="$NODES" --frames="$FRAMES" --from="$FROM" ${OURS_ARGS:-})")
  # Godot's locale warning goes to stderr; its result line to stdout.
  godot+=("$(godot3-server -l en --path bench/physics/godot --fixed-fps 60 -- \
                 --nodes="$NODES" --frames="$FRAMES" --from="$FROM" 2>/dev/null | grep '^godot ')")
done

fastest() { # the smallest per_frame_us among its arguments
  printf '%s\n' "$@" | sed -n 's/.*per_frame_us=\([0-9.]*\).*/\1/p' | sort -g | head -1
}
printf '%s\n' "${ours[@]}" "${godot[@]}"
ours_us=$(fastest "${ours[@]}")
godot_us=$(fastest "${godot[@]}")
echo "scene: $NODES scripted objects, $((NODES / 10)) trigger areas, $((NODES / 2)) falling boxes;" \
     "frames $((FROM + 1)) to $FRAMES, fastest of $RUNS runs"
awk -v o="$ours_us" -v g="$godot_us" 'BEGIN {
  printf "per frame: ours %.1f us, godot %.1f us; ours is %.2fx cheaper (target: 5x)\n", o, g, g / o }'
# A shared machine drifts between runs; each pair of runs was made back to back, so the median of
# the pairs' ratios is the steadier figure.
per_frame() { printf '%s\n' "$@" | sed -n 's/.*per_frame_us=\([0-9.]*\).*/\1/p'; }
paste <(per_frame "${ours[@]}") <(per_frame "${godot[@]}") | awk '{ print $2 / $1 }' | sort -g |
  awk '{ r[NR] = $1 } END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2;
         printf "median of the %d paired runs: ours is %.2fx cheaper\n", NR, m }'
