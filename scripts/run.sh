#!/usr/bin/env bash
# Installs what is missing, builds the player and the data builder, builds the demo data and runs
# the player's main job headless on it. ORVEL_PRESET=asan builds and runs the sanitizer build
# instead, with the leak check on at the player's exit and scripts/lsan.supp suppressing the
# blocks that the managed runtime and the OpenGL driver keep to the end (the engine frees its own).
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${ORVEL_PRESET:-default}"
bash scripts/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "${ORVEL_JOBS:-$(nproc)}" --target orvel-player orvel-databuild
if [ "$preset" = "asan" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
fi
data="build/$preset/Data"
# The main job shows a banner ad at the bottom of the stage (the local ad provider's 320 x 50).
"./build/$preset/Tools/orvel-databuild" "$data"
# The device camera is the demo's camera video, which the CameraScreen script shows beside the stage.
# The static file host is the data builder's folder of it (the shop status the selection screen's
# catalogue button asks for).
"./build/$preset/Classes/orvel-player" --input "$data/demo.input" --ad-banner 1 --camera "$data/camera.mp4" \
  --launch-host "file://$PWD/$data/FileHost" "$@"
