#!/usr/bin/env bash
# Prints why a CI step failed, for the last lines of the run:
#   scripts/ci-failures.sh tests BUILD_DIR [LOG]
#                                           the failed tests of the last ctest
#                                           run in BUILD_DIR, each with the end
#                                           of its output, then CTest's list of
#                                           them (and why: failed, timed out)
#                                           from the step's LOG
#   scripts/ci-failures.sh build LOG         the compiler's and linker's errors
#                                           in a build's log
# It only reads; a missing log prints a line saying so.
set -uo pipefail

lines_per_test=${CI_FAILURE_LINES:-80}

case "${1:-}" in
tests)
  log="${2:?build folder}/Testing/Temporary/LastTest.log"
  if [[ ! -f "$log" ]]; then
    echo "(no test log at $log)"
    exit 0
  fi
  # LastTest.log holds one block per test, from "N/M Testing: NAME" to the
  # closing "end time" line; keep the blocks of tests that did not pass.
  awk -v keep="$lines_per_test" '
    # A GoogleTest program run whole (as under Wine) prints every case: keep
    # the cases that failed, and one that never ended (a crash or a hang).
    function print_gtest_failures(   i, line, inside, seg, m, failed) {
      inside = 0; m = 0; failed = 0
      for (i = 1; i <= n; ++i) {
        line = buf[i]
        if (line ~ /^\[ RUN      \] /) { inside = 1; m = 0 }
        if (inside) seg[++m] = line
        if (inside && line ~ /^\[       OK \] /) inside = 0
        if (inside && line ~ /^\[  FAILED  \] /) {
          inside = 0; ++failed
          for (j = 1; j <= m; ++j) print seg[j]
        }
      }
      if (inside) {
        print "(this case never ended: the program crashed, hung or was stopped here)"
        for (j = 1; j <= m; ++j) print seg[j]
        ++failed
      }
      return failed
    }
    function flush(   from, i) {
      if (name != "" && !passed) {
        printf "\n---- FAILED: %s\n", name
        if (runs > 1 && print_gtest_failures() > 0) {
          for (i = 1; i <= n; ++i) if (buf[i] ~ /^\[  (PASSED|FAILED)  \] [0-9]+ test/) print buf[i]
        } else {
          from = n > keep ? n - keep + 1 : 1
          if (from > 1) printf "(last %d of %d lines)\n", keep, n
          for (i = from; i <= n; ++i) print buf[i]
        }
      }
      name = ""; n = 0; passed = 0; runs = 0
    }
    /^[0-9]+\/[0-9]+ Testing: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
    /^End testing:/ { flush(); next }
    name == "" { next }
    /^Test Passed\.$/ { passed = 1 }
    /^\[ RUN      \] / { ++runs }
    { buf[++n] = $0 }
    END { flush() }
  ' "$log"
  if [[ -n "${3:-}" && -f "$3" ]]; then
    echo
    sed -n '/The following tests FAILED:/,$p' "$3" | grep -v '^Errors while running CTest'
  fi
  ;;
build)
  log="${2:?build log}"
  if [[ ! -f "$log" ]]; then
    echo "(no build log at $log)"
    exit 0
  fi
  # The first errors with the lines around them: later ones are mostly echoes.
  grep -n -E -B2 -A6 '(error|Error)( [0-9]+)?:|undefined reference|ld returned|\*\*\* ' "$log" |
    head -n 150
  ;;
*)
  echo "usage: $0 tests BUILD_DIR | build LOG" >&2
  exit 2
  ;;
esac
