# Sourced by the Godot comparisons (bench/physics and bench/delivery run-godot-compare.sh): what both
# share. Expects the working directory at the repository's root and, set by the caller, BUILD_DIR,
# CPUS and LUMO_SKIP (optional).
#
# EQUAL: our side's options for Godot's physics settings (bench/physics/run-godot-compare.sh says
# how each was matched).
EQUAL="--sleep-delay=2 --linear-sleep=0.2 --angular-sleep=0.2 --friction=0.695 --drag=0.1002 --angular-drag=0.1002"

# Installs godot3-server with apt-get when it is missing.
ensure_godot() {
  command -v godot3-server >/dev/null 2>&1 && return
  echo "run-godot-compare: installing godot3-server"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends godot3-server
}

# build_ours TARGET PATH: builds our side (the project's default optimised build type) and checks it.
build_ours() {
  cmake -S . -B "$BUILD_DIR" -G Ninja ${LUMO_SKIP:+"-DLUMO_SKIP=$LUMO_SKIP"} >/dev/null
  cmake --build "$BUILD_DIR" --target "$1" | grep -E "error|FAILED" || true
  [ -x "$BUILD_DIR/$2" ] || { echo "run-godot-compare: build failed" >&2; exit 1; }
}

# run_godot PROJECT_DIR PATTERN ARGS...: Godot at a fixed 60 Hz on the cores $CPUS; only its lines
# that match PATTERN (its locale warning goes to stderr, its banner to stdout before the results).
run_godot() {
  local project=$1 pattern=$2
  shift 2
  taskset -c "$CPUS" godot3-server -l en --path "$project" --fixed-fps 60 "$@" 2>/dev/null | grep -E "$pattern"
}

# field NAME LINES...: the number after "NAME=" or "NAME " in each line.
field() {
  local name=$1
  shift
  printf '%s\n' "$@" | sed -n "s/.*$name[= ]\([0-9.]*\).*/\1/p"
}

# median: of the numbers on stdin, with two decimals.
median() {
  sort -g | awk '{ r[NR] = $1 } END { printf "%.2f", NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }'
}

# paired_ratio PEER_LINES OURS_LINES: the median over the pairs of Godot's per-frame time over ours.
# Both are names of arrays of result lines, made in pairs.
paired_ratio() {
  local -n peer_lines=$1 our_lines=$2
  paste <(field per_frame_us "${peer_lines[@]}") <(field per_frame_us "${our_lines[@]}") |
    awk '{ print $1 / $2 }' | median
}
