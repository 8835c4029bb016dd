// The records of the site-blocking commands and the run the sibling keeps of them, each with the
// check its command wrapper makes once. Typed as far as the views read them; members the native
// side may leave out are optional.
import { isFields, listOf, recordOf, texts, withMembers, type Decoder } from "./decode";
import type { CategoryCode, IdentityCode, ScopeCode, VerdictCode } from "../i18n/sibling/table";

export interface SiteEntry {
  site: string;
  category: CategoryCode | string;
  off?: boolean;
}

export interface DnsServer {
  name?: string;
  address?: string;
  kind?: "system" | "router" | "public" | string;
}

export interface NetworkInfo {
  asn?: number | null;
  name?: string | null;
  country?: string | null;
}

export interface SiteReport {
  site: string;
  verdict: VerdictCode | string;
  worksWithOtherDns?: boolean;
  otherDns?: { server?: DnsServer; answer?: string; addresses?: string[] }[];
  systemDns?: { ok?: boolean; addresses?: string[]; bogus?: boolean; error?: string | null; ms?: number } | null;
  doh?: { ok?: boolean; addresses?: string[]; via?: string | null; error?: string | null } | null;
  address?: string | null;
  addressNetwork?: NetworkInfo | null;
  tcp?: { ok?: boolean; error?: string | null; ms?: number } | null;
  tls?: { ok?: boolean; error?: string | null; certificate?: string | null; ms?: number } | null;
  http?: { status?: number | null; error?: string | null; hint?: string | null; ms?: number } | null;
  ms?: number;
  loadMs?: number | null;
  dnsSlow?: boolean;
  // The outcome of the site's hold test, copied in when the run ends.
  hold?: HoldResult | null;
}

export interface Controls {
  domestic: string[];
  international: string[];
}

export interface Assessment {
  country?: string;
  scope?: ScopeCode | string;
  domesticReached?: number;
  domestic?: SiteReport[];
  internationalReached?: number;
  international?: SiteReport[];
  custom?: boolean;
}

export interface Egress {
  ip?: string | null;
  asn?: number | null;
  network?: string | null;
  country?: string | null;
}

export interface ServerIdentity {
  server?: DnsServer;
  identity?: IdentityCode | string;
  detail?: string | null;
  egress?: Egress | null;
}

export interface InterceptionReport {
  unroutedAnswered?: boolean;
  servers?: ServerIdentity[];
  verdict?: "clean" | "catch_all" | "redirected" | string | null;
  interceptor?: Egress | null;
}

export interface NetworkContext {
  country?: string | null;
  asn?: number | null;
  asOrganization?: string | null;
}

export interface ConnectionInfo {
  ip?: string | null;
  country?: string | null;
  asn?: number | null;
  asOrganization?: string | null;
  interface?: string | null;
  localIp?: string | null;
}

// A run as the sibling builds, saves, shows and shares it. A run read back from the store may be
// older or damaged: past its id, start, sites and results it may lack any member, so the rest are
// optional.
export interface CheckRun {
  id: string;
  app?: string;
  startedAt: number;
  finishedAt?: number | null;
  appVersion?: string;
  country?: string;
  listName?: string;
  network?: NetworkContext | null;
  connectivity?: Assessment | null;
  dns?: InterceptionReport | null;
  sites: SiteEntry[];
  results: SiteReport[];
  local?: boolean;
  // True when the run was stopped before every site was checked; absent for a whole run.
  stopped?: boolean;
  holds?: Record<string, HoldReport>;
  compares?: Record<string, CompareEntry>;
}

export type HoldCode =
  | "hold_ok" | "cut_after_bytes" | "cut_after_time" | "idle_killed" | "throttled" | "site_failed" | "site_refused";

export interface HoldResult {
  code?: HoldCode | null;
  resetLater?: boolean;
  bytesBeforeCut?: number | null;
  msBeforeCut?: number | null;
  idleS?: number | null;
  resetAfterMs?: number | null;
  totalBytes?: number | null;
  kbps?: number | null;
  controlsOk?: number | null;
  controls?: number | null;
}

export interface HoldConnection {
  index: number;
  ok: boolean;
  tcpMs?: number | null;
  tlsMs?: number | null;
  openedMs?: number | null;
  error?: string | null;
}

export interface HoldExchange {
  conn: number;
  phase: string;
  idleS?: number | null;
  sent?: boolean;
  sentMs?: number | null;
  firstByteMs?: number | null;
  lastByteMs?: number | null;
  doneMs?: number | null;
  bytes?: number | null;
  status?: number | null;
  challenged?: boolean;
  end: string;
  error?: string | null;
}

export interface HoldReport {
  site: string;
  path?: string;
  largePath?: string;
  address?: string | null;
  result?: HoldResult | null;
  connections?: HoldConnection[];
  exchanges?: HoldExchange[];
  timeline?: [number, number][];
  ms?: number;
  error?: string | null;
}

export type CompareCode = "cut_by_name" | "cut_by_address" | "no_cut" | "not_comparable";

export interface CompareEntry {
  code: CompareCode;
  control: string;
  address?: string | null;
}


// The parts of a run that decide what is shared; the preview is given the whole run.
export interface ShareableRun {
  id?: string;
  results?: readonly { site: string; hold?: { code?: string | null } | null }[];
  sites?: readonly { site: string; category?: string }[];
  local?: boolean;
  stopped?: boolean;
}

// A run as the share preview reads it: marked with the app, and for one hold test only that site's
// results.
export interface ShareInput extends ShareableRun {
  app: string;
  holdOnly?: boolean;
}

// The hold comparison's answer: the outcome, and the site's own hold test under it.
export interface CompareAnswer {
  code: CompareCode;
  control: string;
  address?: string | null;
  siteTest: HoldReport;
}

// The checks. Each names the members the views rely on; the rest pass as they are.

export const siteReport = recordOf<SiteReport>({ site: "text", verdict: "text", hold: "object?" });
export const siteEntries = listOf(recordOf<SiteEntry>({ site: "text", category: "text" }));
export const controlLists = withMembers<Controls>({ domestic: "list", international: "list" }, { domestic: texts, international: texts });
export const networkContext = recordOf<NetworkContext>({ country: "text?", asn: "number?", asOrganization: "text?" });
export const connectionInfo = recordOf<ConnectionInfo>({ country: "text?", asn: "number?", asOrganization: "text?" });
export const assessment = withMembers<Assessment>({ country: "text?", scope: "text?" }, {
  domestic: listOf(siteReport),
  international: listOf(siteReport),
});
export const interceptionReport = withMembers<InterceptionReport>({ verdict: "text?", interceptor: "object?" }, {
  servers: listOf((item) => (isFields(item) ? item : null)),
});
export const holdReport = recordOf<HoldReport>({ site: "text", result: "object?", error: "text?" });

export const compareAnswer: Decoder<CompareAnswer> = (value) => {
  const answer = recordOf<CompareAnswer>({ code: "text", control: "text", address: "text?", siteTest: "object" })(value);
  return answer !== null && holdReport(answer.siteTest) !== null ? answer : null;
};

const holdsBySite = (item: Decoder<unknown>): Decoder<unknown> => (value) =>
  isFields(value) && Object.values(value).every((entry) => item(entry) !== null) ? value : null;

const compareEntry = recordOf<CompareEntry>({ code: "text", control: "text", address: "text?" });

export const checkRun: Decoder<CheckRun> = (value) => {
  const run = withMembers<CheckRun>({
    id: "text", startedAt: "number", results: "list", finishedAt: "number?", app: "text?", appVersion: "text?",
    country: "text?", listName: "text?", network: "object?", connectivity: "object?", dns: "object?", sites: "list",
  }, { results: listOf(siteReport), sites: listOf(recordOf<SiteEntry>({ site: "text" })) })(value);
  if (run === null) return null;
  if (run.holds !== undefined && holdsBySite(holdReport)(run.holds) === null) return null;
  if (run.compares !== undefined && holdsBySite(compareEntry)(run.compares) === null) return null;
  return run;
};

// The store's listing: a file that is not a run that can be shown is left out, not the whole list.
export const savedRuns: Decoder<CheckRun[]> = (value) =>
  Array.isArray(value) ? value.map(checkRun).filter((run): run is CheckRun => run !== null) : null;
