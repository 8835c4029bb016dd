import { describe, expect, it } from "vitest";
import { cleanHost, fileStamp, formatDuration, latencyTone } from "./text";

describe("host cleaning", () => {
  it.each([
    ["  HTTPS://Example.com/path/x?q=1  ", "Example.com"],
    ["http://10.0.0.1:8080/", "10.0.0.1:8080"],
    ["hTtP://host", "host"],
    ["https://", ""],
    ["   ", ""],
    ["ftp://host/x", "ftp:"],
    ["2606:4700::1111", "2606:4700::1111"],
  ])("%j leaves %j", (text, host) => {
    expect(cleanHost(text)).toBe(host);
  });
});

describe("the duration format", () => {
  it.each([
    [9.99, "10.0 ms"],
    [0.5, "0.5 ms"],
    [10, "10 ms"],
    [123.4, "123 ms"],
    [9_999.6, "10000 ms"],
    [10_000, "10.0 s"],
    [65_432, "65.4 s"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("the latency tone", () => {
  it.each([
    [0, "good"],
    [59.9, "good"],
    [60, "warn"],
    [149.9, "warn"],
    [150, "bad"],
  ])("%d ms is %s", (ms, tone) => {
    expect(latencyTone(ms)).toBe(tone);
  });
});

it("the file-name stamp is the UTC moment with dashes", () => {
  expect(fileStamp(Date.UTC(2026, 11, 14, 1, 2, 3))).toBe("2026-12-14-01-02-03");
});
