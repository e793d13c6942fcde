#!/usr/bin/env bash
# Installs what is missing, builds the player and the data builder, builds the demo data and runs
# the player's main job headless on it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target orvel-player orvel-databuild
data=build/default/Data
./build/default/Tools/orvel-databuild "$data"
./build/default/Classes/orvel-player --input "$data/demo.input" "$@"
