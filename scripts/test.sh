#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
#   bash scripts/test.sh            the default preset (RelWithDebInfo)
#   bash scripts/test.sh asan       the address + undefined-behaviour sanitizer build
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

bash scripts/deps.sh
jobs="$(nproc)"
cmake --preset "$preset" >/dev/null
python3 scripts/check_layers.py "build/$preset"   # every include and link against scripts/layers.txt
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"
