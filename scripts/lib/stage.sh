# Sourced by scripts/test and by the stages of scripts/test.d: which stages a run leaves out.
# KORVANTA_SKIP names them, separated by spaces ("58-torcs 55-windows-app"). A stage that is not
# named there and cannot do its check fails: a run passes only when every stage it was not asked
# to skip has checked what it is there for.

# Whether the run was asked to leave out the stage of this name.
skip_asked() { [[ " ${KORVANTA_SKIP:-} " == *" $1 "* ]]; }

# Ends a stage that cannot do its check: as asked when KORVANTA_SKIP names it, else as a failure.
not_run() {
  local stage=$1
  shift
  if skip_asked "$stage"; then
    echo "$stage: not run, as KORVANTA_SKIP asks: $*"
    exit 0
  fi
  echo "$stage: NOT RUN: $*; this fails the run (KORVANTA_SKIP=\"$stage\" leaves it out)" >&2
  exit 1
}
