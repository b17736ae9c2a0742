#!/usr/bin/env bash
# The same delivery level in Godot 3 (Debian's godot3-server, whose 3D physics is Bullet too) and in
# our engine, at a fixed 60 Hz with one physics step per frame and equal physics settings: a truck
# with four wheels (our raycast-vehicle truck, Godot's VehicleBody, the same wheels, suspension,
# engine force and steering) driving a circle on throttle 0.7 and wheel 0.3, 30 parcels (6 on the
# truck's bed), a player walking its own circle (our CharacterMotor, Godot's KinematicBody) with its
# two detectors, the loading area, an objective marker, a stop zone and a brake zone. Both trucks
# gather speed alike and both walkers walk the same circle; past 40 km/h the two tyre models part
# (our truck turns a wider circle, about 4 m nearer the objective marker as it passes it; TRACE=1
# prints both routes). Prints each side's frame time and the ratio. Installs godot3-server with apt-get
# when it is missing. A benchmark: neither CI nor the tests run it.
#
#   bench/delivery/run-godot-compare.sh [FRAMES] [FROM]
#     FRAMES  frames to run (default 3780: 63 s of play, the truck on its third lap)
#     FROM    frames at the start left out of the mean (default 180: the truck getting going)
#   RUNS (default 9): pairs of runs (ours, Godot's) made back to back; the figures are the medians of
#   the pairs. TRACE=1 first prints both sides' routes (truck and player every second) so they can
#   be compared. CPUS (default 0-3), BUILD_DIR (default build-physics-bench) and LUMO_SKIP as in
#   bench/physics/run-godot-compare.sh, which says how the equal settings were matched.
set -euo pipefail
cd "$(dirname "$0")/../.."

FRAMES=${1:-3780}
FROM=${2:-180}
RUNS=${RUNS:-9}
BUILD_DIR=${BUILD_DIR:-build-physics-bench}
CPUS=${CPUS:-0-3}
EQUAL="--sleep-delay=2 --linear-sleep=0.2 --angular-sleep=0.2 --friction=0.695 --drag=0.1002 --angular-drag=0.1002"

if ! command -v godot3-server >/dev/null 2>&1; then
  echo "run-godot-compare: installing godot3-server"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends godot3-server
fi

cmake -S . -B "$BUILD_DIR" -G Ninja ${LUMO_SKIP:+"-DLUMO_SKIP=$LUMO_SKIP"} >/dev/null
cmake --build "$BUILD_DIR" --target bench_delivery_scene | grep -E "error|FAILED" || true
OURS="$BUILD_DIR/bench/delivery/bench_delivery_scene"
[ -x "$OURS" ] || { echo "run-godot-compare: build failed" >&2; exit 1; }
godot() { # Godot's locale warning goes to stderr, its banner to stdout before the result lines
  taskset -c "$CPUS" godot3-server -l en --path bench/delivery/godot --fixed-fps 60 -- "$@" 2>/dev/null |
    grep -E '^(godot|trace) '
}

if [ "${TRACE:-0}" = 1 ]; then
  echo "routes (ours, then Godot's):"
  taskset -c "$CPUS" "$OURS" --frames="$FRAMES" --from="$FROM" --trace $EQUAL | grep '^trace'
  godot --frames="$FRAMES" --from="$FROM" --trace | grep '^trace'
fi

ours=() peer=()
for _ in $(seq "$RUNS"); do
  ours+=("$(taskset -c "$CPUS" "$OURS" --frames="$FRAMES" --from="$FROM" $EQUAL)")
  peer+=("$(godot --frames="$FRAMES" --from="$FROM")")
done
printf '%s\n' "${ours[@]}" "${peer[@]}"

field() { local name=$1; shift; printf '%s\n' "$@" | sed -n "s/.*$name[= ]\([0-9.]*\).*/\1/p"; }
median() { sort -g | awk '{ r[NR] = $1 } END { printf "%.2f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'; }
ratio=$(paste <(field per_frame_us "${peer[@]}") <(field per_frame_us "${ours[@]}") | awk '{ print $1 / $2 }' | median)
echo "level: truck, 30 parcels, player, 6 trigger areas; frames $((FROM + 1)) to $FRAMES at 60 Hz," \
     "medians of $RUNS paired runs on cores $CPUS"
echo "equal settings: ours is ${ratio}x cheaper (ours $(field per_frame_us "${ours[@]}" | median) us" \
     "(Bullet's step $(field bullet "${ours[@]}" | median), the rest $(field ours "${ours[@]}" | median))," \
     "godot $(field per_frame_us "${peer[@]}" | median) us per frame; target: 3x)"
