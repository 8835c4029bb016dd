// Placeholder for saved runs, import and export: the History tab, the export buttons of a shown
// run and the list card's import and export buttons. The saved-runs view replaces this file.
import type { CheckRun } from "../records";

export function SavedRunsView(_props: { active: boolean }) {
  return null;
}

export function RunFileButtons(_props: { run: CheckRun }) {
  return null;
}

// `active`: whether the Test tab is shown; leaving it drops an open import dialog.
export function ImportListButton(_props: { active: boolean }) {
  return null;
}

export function ExportListButton(_props: Record<string, never>) {
  return null;
}
