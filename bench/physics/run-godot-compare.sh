#!/usr/bin/env bash
# The same scene in Godot 3 (Debian's godot3-server, whose 3D physics is Bullet too) and in our engine,
# for the same number of frames, at equal physics settings: prints each side's frame time and the
# ratio. Installs godot3-server with apt-get when it is missing (bench/godot-peer.sh holds what the
# two comparisons share). A benchmark: neither CI nor the tests run it.
#
#   bench/physics/run-godot-compare.sh [NODES] [FRAMES] [FROM]
#     NODES   objects with a per-frame script (default 1000); the scene also has NODES/10 trigger areas
#             and NODES/2 boxes that fall onto a ground, some of them through an area
#     FRAMES  frames to run, each with one physics step of 1/60 s (default 600)
#     FROM    frames at the start left out of the mean (default 10): 10 600 is the whole run, 10 120
#             the boxes falling, 300 600 the scene at rest
#   RUNS (default 9): the runs of each kind, made back to back as pairs (ours, Godot's); the figures are
#   the medians of the pairs (a shared machine drifts between runs; a pair is made under one load).
#   OURS_ARGS: more options for our side (for example "--reference-solver" for Bullet's own solver
#   rows). BUILD_DIR (default build-physics-bench): where our side is built, with the project's default
#   optimised build type. LUMO_SKIP is passed on to CMake. CPUS (default 0-3): the cores both sides run
#   on (taskset), the same for both.
#
# Equal settings: Godot runs with its own defaults; our side is set to simulate the same way. Godot's
# Bullet backend keeps Bullet's 2 s sleep delay and 0.2/0.2 sleep thresholds whatever the project
# says, and damps by its default 0.1 per second both ways (v *= 1 - 0.1 dt per step, which our drag
# 0.1002 matches). Without a material, a box pushed along its ground slides as far as it does in
# Bullet between two colliders of friction 0.695 (about 0.48 combined). The probe scene
# (bench_physics_scene --probe and godot/Probe.tscn) prints what each side's settings do, and the
# script shows the lines so the match can be checked.
# The second figure is our engine at its own tuned defaults (0.5 s sleep delay, 0.25/0.3 thresholds,
# Bullet's 0.5 friction, no linear drag, 0.05 angular) against the same Godot runs.
set -euo pipefail
cd "$(dirname "$0")/../.."

NODES=${1:-1000}
FRAMES=${2:-600}
FROM=${3:-10}
RUNS=${RUNS:-9}
BUILD_DIR=${BUILD_DIR:-build-physics-bench}
CPUS=${CPUS:-0-3}
source bench/godot-peer.sh

ensure_godot
build_ours bench_physics_scene bench/physics/bench_physics_scene
OURS="$BUILD_DIR/bench/physics/bench_physics_scene"
godot() { run_godot bench/physics/godot '^(godot|probe) ' "$@"; }

echo "settings, as measured by the probe scene (ours at equal settings, Godot, ours at its defaults):"
taskset -c "$CPUS" "$OURS" --probe $EQUAL
godot res://Probe.tscn | paste -sd' '
taskset -c "$CPUS" "$OURS" --probe

equal=() tuned=() peer=()
for _ in $(seq "$RUNS"); do
  equal+=("$(taskset -c "$CPUS" "$OURS" --nodes="$NODES" --frames="$FRAMES" --from="$FROM" $EQUAL ${OURS_ARGS:-})")
  peer+=("$(godot -- --nodes="$NODES" --frames="$FRAMES" --from="$FROM")")
  tuned+=("$(taskset -c "$CPUS" "$OURS" --nodes="$NODES" --frames="$FRAMES" --from="$FROM" ${OURS_ARGS:-})")
done
printf '%s\n' "${equal[@]}" "${peer[@]}" "${tuned[@]}"

echo "scene: $NODES scripted objects, $((NODES / 10)) trigger areas, $((NODES / 2)) falling boxes;" \
     "frames $((FROM + 1)) to $FRAMES, medians of $RUNS paired runs on cores $CPUS"
echo "equal settings: ours is $(paired_ratio peer equal)x cheaper (ours $(field per_frame_us "${equal[@]}" | median) us," \
     "godot $(field per_frame_us "${peer[@]}" | median) us per frame; target: 5x)"
echo "our tuned defaults: ours is $(paired_ratio peer tuned)x cheaper (ours $(field per_frame_us "${tuned[@]}" | median) us," \
     "godot $(field per_frame_us "${peer[@]}" | median) us per frame)"
