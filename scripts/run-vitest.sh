#!/usr/bin/env bash
# Runs a Vitest command (as `npm run --silent test --`) for CTest and gives its verdict as the exit
# status: Vitest's own when it failed; otherwise 77, CTest's "skipped" (cmake/VessaTestVerdicts.cmake),
# when no case passed (every case skipped, or none ran); with CI=true, where every prerequisite is
# installed, 1 when any case skipped or was left unwritten, or when no case ran at all; else 0.
#   run-vitest.sh <command> [arguments]...
set -euo pipefail

report_dir=$(mktemp -d)
trap 'rm -rf "$report_dir"' EXIT
report="$report_dir/report.json"

status=0
"$@" --reporter=default --reporter=json "--outputFile.json=$report" || status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
if [ ! -s "$report" ]; then
  echo "run-vitest: Vitest wrote no report" >&2
  exit 1
fi

exec node - "$report" <<'JS'
const report = JSON.parse(require("node:fs").readFileSync(process.argv[2], "utf8"));
const count = (key) => Number(report[key] ?? 0);
const notRun = [];
for (const file of report.testResults ?? []) {
  for (const test of file.assertionResults ?? []) {
    if (test.status !== "passed" && test.status !== "failed") notRun.push(`  ${test.status}: ${test.fullName}`);
  }
}
if (process.env.CI === "true" && notRun.length > 0) {
  console.log(["run-vitest: with CI=true every prerequisite is installed, yet these cases did not run:", ...notRun].join("\n"));
  process.exit(1);
}
if (count("numFailedTests") > 0) process.exit(1);
if (count("numPassedTests") < 1 && process.env.CI === "true") {
  console.log("run-vitest: with CI=true every prerequisite is installed, yet no case ran");
  process.exit(1);
}
if (count("numPassedTests") < 1) {
  console.log("run-vitest: no case passed: the test is reported skipped");
  process.exit(77);
}
JS
