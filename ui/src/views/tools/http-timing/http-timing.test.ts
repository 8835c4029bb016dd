import { describe, expect, it } from "vitest";
import { hopRows, httpErrorText, phaseBars, sizeText, type Hop } from "./http-timing";

function hop(overrides: Partial<Hop> = {}): Hop {
  return {
    url: "https://example.com/", status: 200, httpVersion: "HTTP/1.1", error: null, errorDetail: null, address: "192.0.2.1",
    dnsMs: null, connectMs: null, tlsMs: null, ttfbMs: null, downloadMs: null, totalMs: 0, tlsVersion: null, alpn: null,
    sizeBytes: null, truncated: false, server: null, headers: [], location: null, ...overrides,
  };
}

describe("HTTP timing", () => {
  it("draws present phases as a waterfall", () => {
    const bars = phaseBars(hop({ connectMs: 10, ttfbMs: 30 }));
    expect(bars.map((bar) => [bar.label, bar.startPct, bar.widthPct])).toEqual([
      ["TCP connect", 0, 25],
      ["Wait for first byte", 25, 75],
    ]);
  });

  it("keeps every start inside the track and survives an all-zero sum", () => {
    const bars = phaseBars(hop({ dnsMs: 0, connectMs: 0, downloadMs: 0 }));
    expect(bars.map((bar) => [bar.startPct, bar.widthPct])).toEqual([[0, 0], [0, 0], [0, 0]]);
    const late = phaseBars(hop({ connectMs: 1000, downloadMs: 0.001 }));
    expect(late[1].startPct).toBe(99);
  });

  it.each([
    [999.6, "1000 B"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [3_145_728, "3.00 MB"],
  ])("size %j reads %j", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [301, "https://example.com/new", "https://example.com/new"],
    [200, "https://example.com/new", ""],
  ])("a %i request shows redirects-to %j", (status, location, shown) => {
    const rows = Object.fromEntries(hopRows(hop({ status, location })));
    expect(rows["Redirects to"]).toBe(shown);
  });

  it("joins the TLS version and ALPN", () => {
    expect(Object.fromEntries(hopRows(hop({ tlsVersion: "TLSv1.3", alpn: "h2" })))["Encryption"]).toBe("TLSv1.3, h2");
    expect(Object.fromEntries(hopRows(hop({ tlsVersion: "TLSv1.2" })))["Encryption"]).toBe("TLSv1.2");
  });

  it.each([
    ["bad_url", null, "This is not a valid web address"],
    ["tls_failed", "expired", "The certificate has expired."],
    ["tls_failed", "unknown_issuer", "The certificate comes from an authority this check does not trust. On a network this can mean TLS interception."],
    ["tls_failed", "other", "The certificate could not be verified."],
    ["tls_failed", "alert 40", "The TLS handshake did not complete"],
    ["tls_timeout", null, "No answer in time"],
    ["too_many_redirects", null, "Too many redirects (more than 10)"],
    ["mystery", null, "The connection was refused or failed"],
  ])("error %s (%j)", (code, detail, text) => {
    expect(httpErrorText(code, detail)).toBe(text);
  });
});
