#!/usr/bin/env bash
# Start-up benchmark of lumo-game: from the moment the process is started to the end of the first
# frame of the main menu, headless, on a fresh data folder (so the save file is created), with the
# shipped content except that the splash waits 0 seconds. Also the run's peak resident memory.
#
#   bench/startup/run.sh [path/to/lumo-game] [runs]
#
# The clock starts just before exec (bash's $EPOCHREALTIME, no extra process), so loading the
# program and its libraries counts; /usr/bin/time -v reports the peak resident set size, and bash's
# `time` the CPU time of the whole run (user + system, which a busy machine disturbs less than the
# wall time). One more run with
# LD_DEBUG=files,statistics counts the shared objects the dynamic loader maps on the way: those it
# maps before the program starts (its links) and those opened later (the HTTP module and its
# libraries, loaded on a thread of their own), with the loader's own statistics of the start. Targets: 60 ms and 60 MB; the script exits with status 1 when the median
# time or the largest peak misses.
set -euo pipefail
cd "$(dirname "$0")/../.."

game=${1:-build/apps/lumo-game/lumo-game}
runs=${2:-15}
[ -x "$game" ] || { echo "startup: $game not found (build the lumo-game target first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "startup: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The test content: the shipped scenes and resources, the splash's wait set to 0.
mkdir -p "$work/content/scenes"
cp content/project.json "$work/content/"
cp content/scenes/*.scene.json "$work/content/scenes/"
ln -s "$PWD/content/Resources" "$work/content/Resources"
ln -s "$PWD/content/fonts" "$work/content/fonts"
sed -i 's/"WaitTime": *[0-9.]*/"WaitTime": 0/' "$work/content/scenes/SplashScreen.scene.json"
grep -q '"WaitTime": 0' "$work/content/scenes/SplashScreen.scene.json" ||
    { echo "startup: could not set the splash wait to 0" >&2; exit 2; }

TIMEFORMAT='%3U %3S' # bash's own clock of the whole run's CPU time (to the millisecond)
times=()
cpus=()
peaks=()
for i in $(seq 1 "$runs"); do
    data="$work/data-$i"
    start=$EPOCHREALTIME
    { time /usr/bin/time -v -o "$work/time-$i" "$game" --headless --quiet --until-scene MainMenu \
        --content "$work/content" --data-dir "$data" >"$work/out-$i" 2>"$work/err-$i"; } 2>"$work/cpu-$i" ||
        { echo "startup: run $i failed" >&2; cat "$work/err-$i" >&2; exit 1; }
    done_at=$(sed -n 's/^lumo-game: first frame of MainMenu done at wall clock \([0-9.]*\) s$/\1/p' "$work/out-$i")
    [ -n "$done_at" ] || { echo "startup: run $i did not reach the main menu" >&2; cat "$work/out-$i" >&2; exit 1; }
    [ -f "$data/SavedGame.json" ] || { echo "startup: run $i wrote no save file" >&2; exit 1; }
    times+=("$(awk -v a="$start" -v b="$done_at" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
    peaks+=("$(sed -n 's/^\s*Maximum resident set size (kbytes): \([0-9]*\)$/\1/p' "$work/time-$i")")
    cpus+=("$(awk '{ printf "%.1f", ($1 + $2) * 1000 }' "$work/cpu-$i")")
done
LD_DEBUG=files,statistics "$game" --headless --quiet --until-scene MainMenu --content "$work/content" \
    --data-dir "$work/data-libs" 2>"$work/libs" >/dev/null
libraries=$(grep -c 'generating link map' "$work/libs" || true)
at_start=$(sed '/transferring control:/q' "$work/libs" | grep -c 'generating link map' || true)
loader_cycles=$(sed -n 's/.*total startup time in dynamic loader: \([0-9]*\) cycles.*/\1/p' "$work/libs" | tail -1)
relocations=$(sed -n 's/.*[^l] number of relocations: \([0-9]*\)$/\1/p' "$work/libs" | tail -1)

sorted_times=$(printf '%s\n' "${times[@]}" | sort -g)
median=$(echo "$sorted_times" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
fastest=$(echo "$sorted_times" | head -1)
slowest=$(echo "$sorted_times" | tail -1)
cpu_median=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
peak_kb=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')

echo "startup: $runs runs of $game"
echo "startup: process start to the first main-menu frame: median $median ms (fastest $fastest, slowest $slowest; target 60 ms)"
echo "startup: CPU time (user + system) of a whole run, exit included: median $cpu_median ms"
echo "startup: shared objects mapped by the dynamic loader: $libraries ($at_start before the program starts, $((libraries - at_start)) opened later)"
echo "startup: the dynamic loader's start: ${loader_cycles:-?} cycles, ${relocations:-?} relocations (LD_DEBUG=statistics)"
echo "startup: peak resident memory: $peak_mb MB (largest of the runs; target 60 MB)"
status=0
awk -v m="$median" 'BEGIN { exit !(m <= 60) }' || { echo "startup: the time target is missed" >&2; status=1; }
awk -v p="$peak_mb" 'BEGIN { exit !(p <= 60) }' || { echo "startup: the memory target is missed" >&2; status=1; }
exit $status
