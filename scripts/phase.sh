# Sourced by scripts/test.sh and .ci/run: `phase NAME COMMAND...` runs the command and, when
# ORVEL_PHASE_LOG names a file, appends "NAME<TAB>SECONDS" to it, so that CI can print how long each
# phase took. The command's exit status is the phase's.
phase() {
  local name="$1"
  shift
  local start end status=0
  start=$(date +%s.%N)
  "$@" || status=$?
  end=$(date +%s.%N)
  if [ -n "${ORVEL_PHASE_LOG:-}" ]; then
    printf '%s\t%.1f\t%s\n' "$name" "$(echo "$end - $start" | bc)" "$([ $status -eq 0 ] && echo ok || echo "failed ($status)")" >> "$ORVEL_PHASE_LOG"
  fi
  return $status
}
