#!/usr/bin/env bash
# Installs what is missing, builds the player and runs its main job headless.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target orvel-player
./build/default/Classes/orvel-player "$@"
