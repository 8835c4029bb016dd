// Placeholder for sharing: the All results tab, the share prompt of a run, the automatic-sharing
// switch of the settings popover and the consent dialog. The sharing view replaces this file.
import type { CheckRun } from "../records";

export function ShareView(_props: { active: boolean }) {
  return null;
}

export function SharePrompt(_props: { run: CheckRun }) {
  return null;
}

export function AutoShareToggle(_props: Record<string, never>) {
  return null;
}

export function AutoShareConsent(_props: { accepted: boolean }) {
  return null;
}
