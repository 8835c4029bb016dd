// Placeholder for the hold tests: the "Test sites longer" card of the Test tab and the hold and
// compare lines under a result row. The hold-test view replaces this file.
import type { CheckRun } from "../records";

export function HoldTestView(_props: Record<string, never>) {
  return null;
}

export function HoldLines(_props: { run: CheckRun; site: string }) {
  return null;
}
