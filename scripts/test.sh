#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
#   bash scripts/test.sh            the default preset (RelWithDebInfo)
#   bash scripts/test.sh asan       the address + undefined-behaviour sanitizer build
# After the configure it checks every include and link against scripts/layers.txt; after ctest
# (one process per test case) it runs every test program once whole, as one process.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh
preset="${1:-default}"

phase "deps" bash scripts/deps.sh
jobs="$(nproc)"
phase "$preset: configure" cmake --preset "$preset" >/dev/null
phase "$preset: layering check" python3 scripts/check_layers.py "build/$preset"
phase "$preset: build" cmake --build --preset "$preset" -j "$jobs"
phase "$preset: tests" ctest --preset "$preset" -j "$jobs"
phase "$preset: test programs whole" python3 scripts/run_test_programs.py "build/$preset" -j "$jobs"
