#!/usr/bin/env bash
# Wall time of playing every level of the shipped gameplay scene by its route, headless, one after
# the other (levels 1 to 10, then the survival level), each on a fresh data folder. Prints each
# level's wall time and game time and the total; the target is under 60 s for all of them. Exits 1
# when a level is not won or the total misses the target.
#
#   bench/levels/run.sh [path/to/lumo-game]
set -euo pipefail
cd "$(dirname "$0")/../.."

game=${1:-build/apps/lumo-game/lumo-game}
[ -x "$game" ] || { echo "levels: $game not found (build the lumo-game target first)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
total_start=$EPOCHREALTIME
for level in 1 2 3 4 5 6 7 8 9 10 0; do
  start=$EPOCHREALTIME
  if out=$("$game" --headless --quiet --autoplay --level "$level" --data-dir "$work/$level" 2>&1); then
    result=$(grep -o 'result won.*' <<<"$out" | sed 's/.*, \([0-9.]* s\) of game time/\1/')
  else
    result="NOT WON: $(tail -1 <<<"$out")"
    status=1
  fi
  end=$EPOCHREALTIME
  printf 'level %-2s %6.2f s wall, game time %s\n' "$level" "$(bc <<<"$end - $start")" "$result"
done
total=$(bc <<<"$EPOCHREALTIME - $total_start")
printf 'all levels: %.2f s wall (target 60 s)\n' "$total"
if (( $(bc <<<"$total >= 60") )); then
  status=1
fi
exit $status
