import { describe, expect, it } from "vitest";
import { certRows, connectionRows, digestText, keyText, shownSans, tlsRequest, verdictText, type CertInfo, type InspectReport } from "./tls-certificate";

describe("the TLS certificate tool", () => {
  it.each([
    ["example.com", "", { host: "example.com", sni: null }],
    [" example.com:8443 ", "  www.example.com ", { host: "example.com:8443", sni: "www.example.com" }],
  ])("asks for host %j with SNI %j", (host, sni, request) => {
    expect(tlsRequest(host, sni)).toEqual(request);
  });

  it.each([
    [31, 31, true],
    [30, 30, false],
  ])("a certificate with %i names lists %i lines", (count, lines, ellipsis) => {
    const sans = Array.from({ length: count }, (_, i) => `n${i}.example`);
    const shown = shownSans(sans);
    expect(shown).toHaveLength(lines);
    expect(shown.at(-1) === "…").toBe(ellipsis);
  });

  it.each([
    [{ keyType: "rsa", keyBits: 2048, keyCurve: null }, "RSA 2048"],
    [{ keyType: "ec", keyBits: 256, keyCurve: "P-256" }, "EC P-256"],
    [{ keyType: "ed25519", keyBits: null, keyCurve: null }, "ED25519"],
  ])("key %j reads %j", (key, text) => {
    expect(keyText(key)).toBe(text);
  });

  it.each([
    ["ab12cd", "AB:12:CD"],
    [null, null],
    [42, null],
  ])("digest %j reads %j", (digest, text) => {
    expect(digestText(digest)).toBe(text);
  });

  it.each([
    ["valid", 40, "The certificate is valid. It expires in 40 days."],
    ["valid", null, "The certificate is valid. It expires in 0 days."],
    ["expires_soon", 5, "The certificate is valid but expires in 5 days."],
    ["untrusted_issuer", null, "The certificate comes from an authority this check does not trust. On a network this can mean TLS interception."],
    ["something_new", null, "The certificate could not be verified."],
  ])("verdict %s with %j days", (verdict, days, text) => {
    expect(verdictText(verdict, days)).toBe(text);
  });

  it("shows the connection with unknown versions and the certificate's fields", () => {
    const report = {
      host: "example.com", port: 443, address: "192.0.2.1", error: null, errorDetail: null, handshakeMs: 23.6,
      protocol: "TLSv1.3", cipher: "TLS_AES_128_GCM_SHA256", alpn: null, chain: [], verdict: "valid", daysLeft: 40,
      tls12: null, tls13: true,
    } satisfies InspectReport;
    expect(connectionRows(report)).toEqual([
      ["Address", "192.0.2.1:443"], ["Protocol", "TLSv1.3"], ["Cipher suite", "TLS_AES_128_GCM_SHA256"], ["ALPN", ""],
      ["Handshake time", "24 ms"], ["TLS 1.3", "accepted"], ["TLS 1.2", "unknown"],
    ]);
    const cert: CertInfo = {
      subjectCn: "example.com", subjectOrg: null, sans: ["example.com", "www.example.com"], issuerCn: "Lab CA",
      issuerOrg: "Lab", notBefore: 1_767_225_600, notAfter: 1_798_761_600, keyType: "ec", keyBits: 256, keyCurve: "P-256",
      sigAlg: "ecdsa-with-SHA256", sha256: "00ff", selfSigned: false,
    };
    expect(certRows(cert)).toEqual([
      ["Subject", "example.com"], ["Names (SAN)", "example.com\nwww.example.com"], ["Issuer", "Lab CA, Lab"],
      ["Valid from", "Jan 1, 2026"], ["Valid until", "Jan 1, 2027"], ["Public key", "EC P-256"],
      ["Signature", "ecdsa-with-SHA256"], ["SHA-256", "00:FF"],
    ]);
  });
});
