# Sourced by scripts/test.sh and .ci/run: `phase NAME COMMAND...` runs the command and, when
# ORVEL_PHASE_LOG names a file, appends "NAME<TAB>SECONDS<TAB>ok|failed (STATUS)" to it, so that CI
# can print how long each phase took. The command's exit status is the phase's.
phase() {
  local name="$1"
  shift
  local start end status=0 tenths
  start=$(date +%s%N)
  "$@" || status=$?
  end=$(date +%s%N)
  if [ -n "${ORVEL_PHASE_LOG:-}" ]; then
    tenths=$(( (end - start) / 100000000 ))
    printf '%s\t%d.%d\t%s\n' "$name" $((tenths / 10)) $((tenths % 10)) \
      "$([ $status -eq 0 ] && echo ok || echo "failed ($status)")" >> "$ORVEL_PHASE_LOG"
  fi
  return $status
}
