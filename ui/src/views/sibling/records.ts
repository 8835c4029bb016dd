// The records the panel receives from the native side and keeps in a run, typed as far as the
// views read them. Every field is optional: a saved or imported run may lack any of them.
import type { JsonObject, JsonValue } from "../../bridge/types";
import type { CategoryCode, IdentityCode, ScopeCode, VerdictCode } from "../../i18n/sibling/table";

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
  hold?: JsonValue;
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

export interface CheckRun {
  id: string;
  app: string;
  startedAt: number;
  finishedAt: number | null;
  appVersion: string;
  country: string;
  listName: string;
  network: NetworkContext | null;
  connectivity: Assessment | null;
  dns: InterceptionReport | null;
  sites: SiteEntry[];
  results: SiteReport[];
  local?: boolean;
  // True when the run was stopped before every site was checked; absent for a whole run.
  stopped?: boolean;
  holds?: Record<string, JsonObject>;
  compares?: Record<string, JsonObject>;
}
