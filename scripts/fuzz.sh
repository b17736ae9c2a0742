#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, ASan + UBSan, coverage on every library they link) in
# build-fuzz/ and runs them from seed corpora made of content/ and the tests' fixtures.
#   scripts/fuzz.sh                 every target, 20 s each
#   scripts/fuzz.sh fuzz_json 600   one target for ten minutes
#   scripts/fuzz.sh all 10          every target, 10 s each (what CI runs)
# Corpora grow in build-fuzz/corpus/<target> and are reused by the next run; a failing input is
# written to build-fuzz/crashes/<target>/ and the script exits non-zero. FUZZ_JOBS=N runs N
# fuzzing processes per target (default 1); FUZZ_OPT and FUZZ_BUILD_DIR: see the build below;
# LUMO_LINKER=lld links them with lld.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

TARGETS=(fuzz_json fuzz_scene fuzz_image fuzz_wav fuzz_replies fuzz_save fuzz_backend)
WHICH=${1:-all}
SECONDS_EACH=${2:-20}
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}

if [ "$WHICH" != all ] && [[ ! " ${TARGETS[*]} " =~ " $WHICH " ]]; then
  echo "fuzz.sh: unknown target $WHICH; one of: all ${TARGETS[*]}" >&2
  exit 2
fi

# --- build ------------------------------------------------------------------------------------
# -fsanitize=function is left out: with coverage instrumentation clang 14 cannot emit it for
# coroutine frames ("Cannot represent a difference across sections").
FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Optimisation of the whole fuzz tree (assertions stay on): -O1 with line tables by default, a
# third less compile time than -O2 -g; CI takes -O0 (FUZZ_OPT), a third less again, because its
# runs are short. A tree keeps the flags it was configured with (FUZZ_BUILD_DIR for another).
OPT=${FUZZ_OPT:-"-O1 -gline-tables-only"}
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DLUMO_FUZZ=ON -DLUMO_WERROR=OFF \
    -DLUMO_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_C_FLAGS_RELEASE="$OPT" -DCMAKE_CXX_FLAGS_RELEASE="$OPT" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined${LUMO_LINKER:+ -fuse-ld=$LUMO_LINKER}" >/dev/null
fi
if [ "$WHICH" = all ]; then
  cmake --build "$BUILD" --target lumo_fuzz
else
  cmake --build "$BUILD" --target "$WHICH"
fi

# --- seeds ------------------------------------------------------------------------------------
CORPUS=$BUILD/corpus
SEEDS=$BUILD/seeds
rm -rf "$SEEDS"
mkdir -p "$SEEDS"/{fuzz_json,fuzz_scene,fuzz_image,fuzz_wav,fuzz_replies,fuzz_save,fuzz_backend}

seed_files() { # seed_files TARGET MAXBYTES FILE...
  local target=$1 max=$2
  shift 2
  for f in "$@"; do
    [ -f "$f" ] || continue
    [ "$(stat -c %s "$f")" -le "$max" ] || continue
    cp "$f" "$SEEDS/$target/$(echo "$f" | tr '/ ' '__')"
  done
}
mapfile -t JSON_FILES < <(find content tests -name '*.json' -not -path '*/build*' | sort)
seed_files fuzz_json 65536 "${JSON_FILES[@]}"
mapfile -t SCENE_FILES < <(find content tests -name '*.scene.json' -o -name '*.prefab.json' | sort)
seed_files fuzz_scene 65536 "${SCENE_FILES[@]}"
mapfile -t WAV_FILES < <(find content tests -name '*.wav' | sort)
seed_files fuzz_wav 262144 "${WAV_FILES[@]}"
mapfile -t PNG_FILES < <(find content tests -name '*.png' | sort)
seed_files fuzz_image 131072 "${PNG_FILES[@]}"
# Small pictures of every kind the decoders take, made from the shipped art.
if command -v ffmpeg >/dev/null && [ ${#PNG_FILES[@]} -gt 0 ]; then
  i=0
  for f in "${PNG_FILES[@]}"; do
    ffmpeg -loglevel error -y -i "$f" -vf scale=24:16 "$SEEDS/fuzz_image/small$i.png" || true
    ffmpeg -loglevel error -y -i "$f" -vf scale=24:16 -q:v 4 "$SEEDS/fuzz_image/small$i.jpg" || true
    ffmpeg -loglevel error -y -i "$f" -vf scale=24:16,format=gray "$SEEDS/fuzz_image/gray$i.jpg" || true
    i=$((i + 1))
  done
fi
cp tests/fuzz/seeds/save/* "$SEEDS/fuzz_save/"
# The back end's replies, with the reader-selecting first byte (0 project record, 1 placements,
# 2 SDK keys, 3 promoted projects, 4 ad files).
reply() { printf '%b' "$2" >"$SEEDS/fuzz_replies/$1"; }
reply project '\x00{"TestAds":false,"ShowAds":true,"ShowCrossPromo":true,"EnableLog":false,"CampaignType":1,"CampaignOverride":3}'
reply placements '\x01{"Data":[{"Placement":"LevelFailed","PlacementType":"Both","Use":1},{"Placement":"MainMenu","PlacementType":"Network","Use":0}]}'
reply sdkkeys '\x02{"Data":[{"Platform":"Google","BannerSize":4,"BannerPosition":2,"AdTimer":20.5}]}\n{"Data":[{"Platform":"Google","Network":"ISKey","AdKey":" key "},{"Platform":"UDP","Network":"FBAppId","AdKey":"fb"}]}'
reply promoted '\x03{"Data":[{"Id":1002},{"Id":1003}]}\n{"Data":[{"Project":1002,"PromoMessage":"Play!"}]}'
reply adfiles '\x04{"Data":[{"Name":"Crate","Project":1002,"AdType":1,"FileLink":"1002/icon.png","DownloadLink":"https://example.test"}]}'
# Requests: the first byte picks method and target (see BackendFuzz.cpp), then link or target, a
# line feed and the body.
request() { printf '%b' "$2" >"$SEEDS/fuzz_backend/$1"; }
SIG=fuzz-credential-0123456789-0123456789-01
request project "\\x04\\nProjectId=42&Signature=$SIG&Version=2.0&Platform=Google"
request placements "\\x0c\\nProjectId=42&Signature=$SIG&Platform=Google"
request sdkkeys "\\x14\\nSignature=$SIG&ProjectId=42&Platform=UDP"
request promoted "\\x1c\\nProjectId=42&Signature=$SIG&Platform=Google&Brand=Palisto&Category=Simulation"
request adfiles "\\x24\\nProjectId1=43&Signature=$SIG&Platform=Google&Count=1"
request file '\x2d43/a%20b.jpg\n'
request escape '\x2d43/up/secret.txt\n'
request dots '\x2d43/%2e%2e/%2e%2e/secret.txt\n'
request raw '\x01/tesselads/ads/42/icon.png\n'

# --- run --------------------------------------------------------------------------------------
run() {
  local target=$1
  local exe=$BUILD/tests/fuzz/$target
  mkdir -p "$CORPUS/$target" "$BUILD/crashes/$target"
  local maxlen=65536
  [ "$target" = fuzz_image ] && maxlen=262144
  [ "$target" = fuzz_wav ] && maxlen=262144
  echo "fuzz.sh: $target for ${SECONDS_EACH}s"
  local log="$BUILD/crashes/$target/last.log"
  local parallel=()
  if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
    parallel=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
  fi
  # ASan's leak check stays on; the targets keep their set-up in process-wide statics on purpose.
  # Temporary folders (the save target's data folder) go to memory when it can: a save flushes to
  # disk, which would otherwise bound the save target to a few dozen inputs a second.
  local tmp=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && tmp=/dev/shm
  if ! TMPDIR=$tmp ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" "$CORPUS/$target" "$SEEDS/$target" -max_total_time="$SECONDS_EACH" -max_len="$maxlen" \
    -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix="$BUILD/crashes/$target/" >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzz.sh: $target FAILED; input in $BUILD/crashes/$target/" >&2
    return 1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" | tr '\n' ' ' || true
  echo
}

status=0
if [ "$WHICH" = all ]; then
  for t in "${TARGETS[@]}"; do
    run "$t" || status=1
  done
else
  run "$WHICH" || status=1
fi
exit $status
