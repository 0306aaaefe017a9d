#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a time budget each, starting from the seeds in
# fuzz/corpus/<target>/, then prints one line per target: executions, and what it found.
#   fuzz/run.sh BUILD_DIR SECONDS
# What a target learns goes to BUILD_DIR/fuzz-corpus/<target>/ (kept between runs, never
# committed); a failing input goes to BUILD_DIR/fuzz-artifacts/<target>/, its report to
# BUILD_DIR/fuzz-logs/<target>.log. Exits non-zero when any target failed.
set -uo pipefail

build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
targets=(program_assembly blob_detection blob_tracking plug_main command_line tuio)

# A report per fault, with the stack of undefined behaviour too.
export UBSAN_OPTIONS=print_stacktrace=1

failed=0
summary=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/qv_fuzz_$target"
  if [[ ! -x "$binary" ]]; then
    summary+=("$(printf '%-18s not built' "$target")")
    failed=1
    continue
  fi
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "fuzz: $target for ${seconds} s" >&2
  # A single input that takes seconds is a fault of its own (a loop gone quadratic or worse).
  "$binary" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if ((status == 0)); then
    summary+=("$(printf '%-18s %12s runs  no fault' "$target" "${runs:-?}")")
  else
    failed=1
    found=$(ls -t "$artifacts" 2>/dev/null | head -n 1)
    summary+=("$(printf '%-18s %12s runs  FAULT, input %s' "$target" "${runs:-?}" \
      "$artifacts/${found:-?}")")
    echo "---- $target (exit $status), the end of $log:" >&2
    tail -n 60 "$log" >&2
  fi
done

printf '%s\n' "${summary[@]}"
exit "$failed"
