# shellcheck shell=bash disable=SC2034
# Sourced by the back-end benchmarks (ROOT set to the repository): the demo's settings assets, its
# seed, and the game's first two launch requests as form bodies, read from the settings.
DEMO_LUMO_SETTINGS=$ROOT/content/Resources/Quorvane/Lumoworks/LumoSettings.asset.json
DEMO_QU_SETTINGS=$ROOT/content/Resources/Quorvane/Quenta/QuSettings.asset.json

demo_seed() { # program --db|--store location files-folder [more seed options]
  local program=$1 option=$2 location=$3 files=$4
  shift 4
  "$program" seed --demo "$option" "$location" --files "$files" --lumo-settings "$DEMO_LUMO_SETTINGS" \
    --qu-settings "$DEMO_QU_SETTINGS" "$@" >/dev/null
}

# The project number, credential and platform name the game sends (the asset may store the platform
# as its enum number).
read -r DEMO_PROJECT DEMO_SIGNATURE DEMO_PLATFORM < <(python3 -c '
import json, sys
f = json.load(open(sys.argv[1]))["fields"]
names = {0: "Google", 1: "Apple", 2: "Amazon", 3: "UDP"}
p = f.get("Platform", 0)
print(f["ProjectID"], f["UserSignature"], names.get(p, p) if isinstance(p, int) else p)' "$DEMO_LUMO_SETTINGS")
DEMO_BODY_RECORD="ProjectId=$DEMO_PROJECT&Signature=$DEMO_SIGNATURE&Version=1.0.0&Platform=$DEMO_PLATFORM"
DEMO_BODY_PLACEMENTS="ProjectId=$DEMO_PROJECT&Signature=$DEMO_SIGNATURE&Platform=$DEMO_PLATFORM"
