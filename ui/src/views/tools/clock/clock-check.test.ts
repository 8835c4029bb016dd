import { describe, expect, it } from "vitest";
import { delayText, ntpServers, offsetText, offsetTone, serverErrorText, verdictLines, verdictTone } from "./clock-check";

describe("the clock check", () => {
  it.each([
    ["", ["time.cloudflare.com", "pool.ntp.org", "time.google.com"]],
    ["  https://time.example.net/path ", ["time.cloudflare.com", "pool.ntp.org", "time.google.com", "time.example.net"]],
    ["https://", ["time.cloudflare.com", "pool.ntp.org", "time.google.com"]],
  ])("asks the built-in servers and %j", (extra, servers) => {
    expect(ntpServers(extra)).toEqual(servers);
  });

  it.each([
    ["ok", 12.6, "good", ["The clock is right (off by about 13 ms)."]],
    ["drift", 2_500, "warn", ["The clock is off by about 3 seconds. One-time codes and some VPNs may fail.", "This computer's clock is behind."]],
    ["off", -30_000, "bad", [expect.stringContaining("off by about 1 minute."), "This computer's clock is ahead."]],
    ["off", -5_400_000, "bad", [expect.stringContaining("off by about 90 minutes"), "This computer's clock is ahead."]],
    ["off", null, "bad", [expect.stringContaining("off by about 1 minute.")]],
    ["no_answer", null, "bad", ["No server answered. This network may block UDP port 123 (NTP)."]],
  ])("verdict %s with offset %j", (kind, offsetMs, tone, lines) => {
    expect(verdictTone(kind)).toBe(tone);
    expect(verdictLines({ kind, offsetMs, answered: 1 })).toEqual(lines);
  });

  it("tells a Linux user to fix the clock in the system settings", () => {
    expect(verdictLines({ kind: "off", offsetMs: 600_000, answered: 3 })[0]).not.toContain("Windows");
  });

  it.each([
    [12.34, "+12.3 ms", "good"],
    [-250, "-250 ms", "good"],
    [15_000, "+15.0 s", "warn"],
    [0, "+0.0 ms", "good"],
    [-1000, "-1000 ms", "warn"],
    [null, "–", null],
  ])("offset %j reads %j", (offset, text, tone) => {
    expect(offsetText(offset)).toBe(text);
    expect(offsetTone(offset)).toBe(tone);
  });

  it.each([
    [23.45, "23.4 ms"],
    [150.4, "150 ms"],
    [null, "–"],
  ])("round trip %j reads %j", (delay, text) => {
    expect(delayText(delay)).toBe(text);
  });

  it.each([
    ["kiss", "RATE", "The server refused the request (RATE)"],
    ["kiss", null, "The server refused the request ()"],
    ["unsynchronised", null, "The server's own clock is not synchronised"],
    ["socket_error", null, "Network error"],
  ])("server error %s", (code, ref, text) => {
    expect(serverErrorText(code, ref)).toBe(text);
  });

  it.each([
    ["io", "no route to 192.0.2.1", "Network error (no route to 192.0.2.1)"],
    ["io", undefined, "Network error"],
    // The detail belongs to network failures only.
    ["timeout", "no route to 192.0.2.1", "No answer in time"],
  ])("server error %s with the detail %j", (code, detail, text) => {
    expect(serverErrorText(code, null, detail)).toBe(text);
  });
});
