// The records of the expert tools' commands and streams, as the views read them.

export interface DnsRecord {
  name: string;
  recordType: string;
  ttl: number;
  data: string;
}

export interface DnsFlags {
  qr: boolean;
  aa: boolean;
  tc: boolean;
  rd: boolean;
  ra: boolean;
  ad: boolean;
  cd: boolean;
}

export interface InspectResult {
  label: string;
  server: string;
  transport: string;
  error: string | null;
  detail: string | null;
  rcode: string;
  flags: DnsFlags;
  answers: DnsRecord[];
  authority: DnsRecord[];
  additional: DnsRecord[];
  edns: { udpSize: number; dnssecOk: boolean } | null;
  sizeBytes: number;
  queryMs: number;
  retriedTcp: boolean;
}

export interface AddressInfo {
  ip: string;
  kind: string;
  asn: number | null;
  asName: string | null;
  country: string | null;
}

export interface Comparison {
  results: InspectResult[];
  groups: number[][];
  ips: AddressInfo[];
  analysis: { verdict: string; org: string | null; bogonIp: string | null };
}

export interface InspectQuery {
  name: string;
  recordType: string;
  server: string;
  transport: "udp" | "tcp" | "dot" | "doh";
  rd: boolean;
  dnssec: boolean;
  timeoutMs: number;
  label: string;
}

export interface CertInfo {
  subjectCn: string | null;
  subjectOrg: string | null;
  sans: string[];
  issuerCn: string | null;
  issuerOrg: string | null;
  notBefore: number;
  notAfter: number;
  keyType: string;
  keyBits: number | null;
  keyCurve: string | null;
  sigAlg: string | null;
  sha256: unknown;
  selfSigned: boolean;
}

export interface InspectReport {
  host: string;
  port: number;
  address: string | null;
  error: string | null;
  errorDetail: string | null;
  handshakeMs: number | null;
  protocol: string | null;
  cipher: string | null;
  alpn: string | null;
  chain: CertInfo[];
  verdict: string | null;
  daysLeft: number | null;
  tls12: boolean | null;
  tls13: boolean | null;
}

export interface NtpResult {
  server: string;
  address: string | null;
  error: string | null;
  offsetMs: number | null;
  delayMs: number | null;
  stratum: number | null;
  refId: string | null;
  // For a network failure ("io"): what failed, naming the address.
  errorDetail?: string;
}

export interface NtpReport {
  results: NtpResult[];
  verdict: { kind: string; offsetMs: number | null; answered: number };
}

export interface Hop {
  url: string;
  status: number | null;
  httpVersion: string | null;
  error: string | null;
  errorDetail: string | null;
  address: string | null;
  dnsMs: number | null;
  connectMs: number | null;
  tlsMs: number | null;
  ttfbMs: number | null;
  downloadMs: number | null;
  totalMs: number;
  tlsVersion: string | null;
  alpn: string | null;
  sizeBytes: number | null;
  truncated: boolean;
  server: string | null;
  headers: { name: string; value: string }[];
  location: string | null;
}

export interface TimingReport {
  url: string;
  hops: Hop[];
  error: string | null;
  totalMs: number;
}

export interface NetInfo {
  asn: number | null;
  country: string | null;
  name: string | null;
}

export interface RdapOffline {
  kind: string;
  offline: NetInfo | null;
}

export interface RdapReport {
  kind: "domain" | "ip" | "asn" | string;
  error: string | null;
  httpStatus: number | null;
  registry: string | null;
  name: string | null;
  handle: string | null;
  country: string | null;
  registrar: string | null;
  created: string | null;
  updated: string | null;
  expires: string | null;
  status: string[];
  nameservers: string[];
  dnssec: boolean | null;
  rangeStart: string | null;
  rangeEnd: string | null;
  cidrs: string[];
  ipType: string | null;
  org: string | null;
  asnStart: number | null;
  asnEnd: number | null;
  abuseEmail: string | null;
}

export interface NatReport {
  error: string | null;
  // With an error: why no server answered, naming the servers.
  errorDetail?: string;
  servers: { host: string; mapped: string | null }[];
  mappedIp: string | null;
  mappedPort: number | null;
  filtering: string;
  natType: string | null;
  rfc5780: boolean;
  ipDiffers: boolean;
  mappedCgnat: boolean;
  localCgnat: boolean;
}

export interface IpReport {
  publicV4: string | null;
  publicV4Country: string | null;
  publicV4Isp: string | null;
  publicV6: string | null;
  publicV6Country: string | null;
  globalV6: string | null;
  aaaa: boolean;
  v6Endpoint: string;
  v6ConnectMs: number | null;
  v6HttpStatus: number | null;
  dns64Prefix: string | null;
  ipv6: string;
}

export interface WolRequest {
  mac: string;
  broadcast: string | null;
  port: number;
  secureOn: string | null;
}

export interface PortFinding {
  port: number;
  state: "open" | "closed" | "filtered" | string;
  ms: number | null;
  service: string | null;
  byBanner: boolean;
  banner: string | null;
  httpStatus: number | null;
  httpServer: string | null;
  tls: string | null;
  tlsName: string | null;
}

export interface Device {
  ip: string;
  name: string | null;
  nameSource: string | null;
  kind: string;
  vendor: string | null;
  model: string | null;
  workgroup: string | null;
  ports: number[];
  services: string[];
  ms: number | null;
  isSelf: boolean;
  isGateway: boolean;
}

export interface PortMapping {
  externalPort: number;
  internalClient: string;
  internalPort: number;
  protocol: string;
  description: string | null;
  enabled: boolean;
}

// The router says what it knows; members it did not say are left out.
export interface RouterInfo {
  friendlyName?: string | null;
  manufacturer?: string | null;
  modelName?: string | null;
  externalIp?: string | null;
  externalPrivate?: boolean | null;
  externalCgnatRange?: boolean | null;
  status?: string | null;
  uptimeS?: number | null;
  linkType?: string | null;
  maxDownBps?: number | null;
  maxUpBps?: number | null;
  bytesSent?: number | null;
  bytesReceived?: number | null;
  mappings: PortMapping[];
  mappingsError?: string | null;
}

export interface WolResult {
  error: string | null;
  sentTo: string | null;
}

export interface InspectRequest {
  host: string;
  sni: string | null;
}

export interface PortCheckResult {
  port: number;
  open: boolean;
  rttMs: number | null;
}

export interface DnsLookupResult {
  host: string;
  records: { recordType: string; value: string; ttlSecs: number }[];
}
