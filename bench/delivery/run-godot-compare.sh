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
source bench/godot-peer.sh

ensure_godot
build_ours bench_delivery_scene bench/delivery/bench_delivery_scene
OURS="$BUILD_DIR/bench/delivery/bench_delivery_scene"
godot() { run_godot bench/delivery/godot '^(godot|trace) ' -- "$@"; }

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

echo "level: truck, 30 parcels, player, 6 trigger areas; frames $((FROM + 1)) to $FRAMES at 60 Hz," \
     "medians of $RUNS paired runs on cores $CPUS"
echo "equal settings: ours is $(paired_ratio peer ours)x cheaper (ours $(field per_frame_us "${ours[@]}" | median) us" \
     "(Bullet's step $(field bullet "${ours[@]}" | median), the rest $(field ours "${ours[@]}" | median))," \
     "godot $(field per_frame_us "${peer[@]}" | median) us per frame; target: 3x)"
