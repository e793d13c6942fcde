#!/usr/bin/env bash
# The golden-image tests: fixed scenes rendered headless on both OpenGL ES devices and compared
# with the reference PNGs in Tests/Golden (<scene>-<device>.png).
#   bash scripts/golden.sh            builds the test program and runs the scenes
#   bash scripts/golden.sh --update   renders every scene again and writes its reference
# A rewritten reference is looked at by eye before it is committed: the program that made it is
# the one under test. A failed check leaves the rendered frame and a difference image in
# build/default/Tests/Golden/golden-output.
set -euo pipefail
cd "$(dirname "$0")/.."

update=0
case "${1:-}" in
  "") ;;
  --update) update=1 ;;
  *) echo "usage: bash scripts/golden.sh [--update]" >&2; exit 2 ;;
esac

cmake --preset default >/dev/null
cmake --build --preset default -j "${ORVEL_BUILD_JOBS:-4}" --target orvel_golden_tests
program=build/default/Tests/Golden/orvel_golden_tests
if [ "$update" = 1 ]; then
  ORVEL_GOLDEN_UPDATE=1 "$program" --gtest_brief=1 --gtest_filter='*GoldenScene*'
  echo "Look at every reference written above (git status Tests/Golden) before committing it."
else
  "$program" --gtest_brief=1
fi
