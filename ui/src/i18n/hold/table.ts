// The shape of the hold-test text table: the same keys in every language. Values may hold
// placeholders in braces ({cut_ms}), filled by hold-texts.ts.
export const HOLD_KEYS = [
  "hold.button",
  "hold.running",
  "hold.one.title",
  "hold.one.hint",
  "hold.one.start",
  "hold.hold_ok.title",
  "hold.hold_ok.found",
  "hold.cut_after_bytes.title",
  "hold.cut_after_bytes.found",
  "hold.cut_after_time.title",
  "hold.cut_after_time.found",
  "hold.idle_killed.title",
  "hold.idle_killed.found",
  "hold.throttled.title",
  "hold.throttled.found",
  "hold.site_failed.title",
  "hold.site_failed.found",
  "hold.site_refused.title",
  "hold.site_refused.found",
  "hold.reset_later",
  "hold.fresh_ok",
  "hold.meaning_cut",
  "hold.meaning_idle",
  "hold.chart",
  "hold.no_address",
  "hold.bad_site",
  "hold.failed",
  "hold.cooldown",
  "hold.compare.label",
  "hold.compare.cut_by_name",
  "hold.compare.cut_by_address",
  "hold.compare.no_cut",
  "hold.compare.not_comparable",
] as const;

export type HoldKey = (typeof HOLD_KEYS)[number];

export type HoldTable = Record<HoldKey, string>;
