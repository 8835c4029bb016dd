#!/usr/bin/env bash
# Stands in for Vitest under scripts/run-vitest.sh: writes the JSON report of the outcome named
# first to the file --outputFile.json names, as Vitest's json reporter does, and ends as Vitest
# would: with 1 when a case failed, else 0 (also when every case skipped).
set -euo pipefail
outcome=$1
shift
report=""
for argument in "$@"; do
  case "$argument" in --outputFile.json=*) report=${argument#--outputFile.json=} ;; esac
done
# Vitest asked for no report writes none.
[ -n "$report" ] || report=/dev/null

case_json() { printf '{"fullName":"%s","status":"%s"}' "$1" "$2"; }
write() { # passed failed pending cases...
  local passed=$1 failed=$2 pending=$3 cases
  shift 3
  cases=$(IFS=,; echo "$*")
  printf '{"numPassedTests":%s,"numFailedTests":%s,"numPendingTests":%s,"numTodoTests":0,"numTotalTests":%s,"testResults":[{"assertionResults":[%s]}]}\n' \
    "$passed" "$failed" "$pending" $((passed + failed + pending)) "$cases" >"$report"
}
case "$outcome" in
  every-skipped) write 0 0 2 "$(case_json "a" skipped)" "$(case_json "b" skipped)" ;;
  some-skipped) write 1 0 1 "$(case_json "a" passed)" "$(case_json "b" skipped)" ;;
  none-ran) write 0 0 0 ;;
  passed) write 2 0 0 "$(case_json "a" passed)" "$(case_json "b" passed)" ;;
  failed) write 0 1 1 "$(case_json "a" failed)" "$(case_json "b" skipped)"; exit 1 ;;
  *) echo "fake_vitest: unknown outcome $outcome" >&2; exit 2 ;;
esac
