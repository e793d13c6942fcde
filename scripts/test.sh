#!/usr/bin/env bash
# Installs what is missing, builds every target and runs every test.
#   bash scripts/test.sh            the default preset (RelWithDebInfo)
#   bash scripts/test.sh asan       the address + undefined-behaviour sanitizer build
# After the configure it checks every include and link against scripts/layers.txt, after the build
# that no unity batch shares a file-level function name between its sources and (the default
# preset) that every source of a batch compiles alone; after ctest
# (one process per test case) it runs every test program once whole, as one process. The
# sanitizer pass runs every test once, each program whole (a process per case costs the
# sanitizers' start-up 1,500 times over: 240 s against 40 s on two cores), then the damage campaign.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phase.sh
preset="${1:-default}"

phase "deps" bash scripts/deps.sh
jobs="$(nproc)"
phase "$preset: configure" cmake --preset "$preset" >/dev/null
phase "$preset: layering check" python3 scripts/check_layers.py "build/$preset"
phase "$preset: build" cmake --build --preset "$preset" -j "$jobs"
# No two sources of a unity batch may define a file-level function under one name (cmake/Orvel.cmake).
phase "$preset: unity batch names" python3 scripts/check_unity_batches.py --names "build/$preset"
# Every source of a unity batch compiles alone as well (a pass is remembered by its content).
if [ "$preset" = "default" ]; then
  phase "$preset: compile alone" python3 scripts/check_compile_alone.py "build/$preset" -j "$jobs"
fi
if [ "$preset" = "asan" ]; then
  phase "$preset: tests, each program whole" python3 scripts/run_test_programs.py "build/$preset" -j "$jobs" --with-plain-tests
  # The player on the demo data damaged one field at a time: a sample of the cases, the same each
  # run (scripts/damage_campaign.py; ORVEL_DAMAGE_CASES sets the count), with the leak check on
  # (scripts/lsan.supp), so that every damaged run's exit, clean error or not, leaves no block of
  # the engine's. ORVEL_DAMAGE_LEAKS=0 runs it without.
  phase "$preset: damage campaign" python3 scripts/damage_campaign.py "build/$preset" -j "$jobs" \
    --cases "${ORVEL_DAMAGE_CASES:-150}"
else
  phase "$preset: tests" ctest --preset "$preset" -j "$jobs"
  phase "$preset: test programs whole" python3 scripts/run_test_programs.py "build/$preset" -j "$jobs"
fi
