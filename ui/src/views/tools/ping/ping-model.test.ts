import { describe, expect, it } from "vitest";
import type { ManualPingProbe } from "../../../bridge/types";
import {
  hopLine, lossText, lossTone, pingOptions, PingStatsTracker, probeLine, probeTime, sparkCapacity, tileNumber,
  transcript, type TranscriptRun,
} from "./ping-model";

const probe = (sequence: number, latencyMs: number | null, extra: Partial<ManualPingProbe> = {}): ManualPingProbe => ({
  sequence, timestampMs: 0, latencyMs, ...extra,
});

function track(latencies: (number | null)[]) {
  const tracker = new PingStatsTracker();
  latencies.forEach((latency, index) => tracker.add(probe(index + 1, latency)));
  return tracker.stats();
}

describe("ping statistics", () => {
  it("10, lost, 14 and 12 ms give 25 % loss, avg 12, mdev 1.6 and jitter 3.0", () => {
    const stats = track([10, null, 14, 12]);
    expect(stats).toMatchObject({ sent: 4, received: 3, lossPct: 25, min: 10, max: 14, avg: 12, jitter: 3, last: 12 });
    expect(stats.mdev).toBeCloseTo(Math.sqrt(8 / 3), 9);
  });

  it.each([
    [[], { sent: 0, received: 0, lossPct: 0, min: null, avg: null, mdev: null, jitter: null }],
    [[null, null], { sent: 2, received: 0, lossPct: 100, min: null, avg: null, mdev: null, jitter: null }],
    [[7], { sent: 1, received: 1, lossPct: 0, min: 7, avg: 7, mdev: 0, jitter: null }],
  ])("of %j", (latencies, expected) => {
    expect(track(latencies)).toMatchObject(expected);
  });

  it("kept as probes arrive match the statistics of the whole list, over a long run", () => {
    let seed = 7;
    const random = () => ((seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31) / 2 ** 31);
    const latencies = Array.from({ length: 20_000 }, () => (random() < 0.1 ? null : 1000 + random() * 50));
    const stats = track(latencies);
    const got = latencies.filter((v): v is number => v !== null);
    const avg = got.reduce((a, b) => a + b, 0) / got.length;
    const mdev = Math.sqrt(got.reduce((a, b) => a + (b - avg) ** 2, 0) / got.length);
    const jitter = got.slice(1).reduce((a, b, i) => a + Math.abs(b - got[i]), 0) / (got.length - 1);
    expect(stats.avg).toBeCloseTo(avg, 6);
    expect(stats.mdev).toBeCloseTo(mdev, 6);
    expect(stats.jitter).toBeCloseTo(jitter, 6);
  });
});

describe("ping options from the advanced fields", () => {
  const none = { size: "", ttl: "", timeout: "", dontFragment: false };
  it.each([
    [none, {}],
    [{ ...none, size: "70000" }, { size: 65_507 }],
    [{ ...none, size: "-3" }, { size: 0 }],
    [{ ...none, size: "12ab" }, { size: 12 }],
    [{ ...none, timeout: "50" }, { timeoutMs: 100 }],
    [{ ...none, timeout: "99999" }, { timeoutMs: 60_000 }],
    [{ ...none, ttl: "abc" }, {}],
    [{ ...none, ttl: "0" }, { ttl: 1 }],
    [{ ...none, ttl: "300" }, { ttl: 255 }],
    [{ ...none, dontFragment: true, size: "1472" }, { size: 1472, dontFragment: true }],
  ])("%j sends %j", (texts, options) => {
    expect(pingOptions(texts)).toEqual(options);
  });
});

describe("numbers of the tiles and transcript", () => {
  it.each([
    [null, "-"],
    [9.94, "9.9"],
    [9.96, "10.0"],
    [10.4, "10"],
    [123.5, "124"],
  ])("tile %j reads %s", (value, text) => expect(tileNumber(value)).toBe(text));

  it.each([
    [0, "0", null],
    [25, "25", "bad"],
    [4.5, "4.5", "warn"],
    [100 / 3, "33.3", "bad"],
  ])("loss %d reads %s with tone %s", (pct, text, tone) => {
    expect(lossText(pct)).toBe(text);
    expect(lossTone(pct)).toBe(tone);
  });

  it.each([
    [123.456, "123.5"],
    [12.345, "12.35"],
    [99.999, "100.00"],
  ])("a probe of %d ms shows %s", (ms, text) => expect(probeTime(ms)).toBe(text));
});

describe("transcript lines", () => {
  const run: TranscriptRun = { host: "example.net", resolvedIp: "192.0.2.7", size: null, finished: false, cancelled: false };

  it.each<[ManualPingProbe, Partial<TranscriptRun>, string, string | undefined]>([
    [probe(1, 12.345, { ttl: 57, from: "192.0.2.7" }), {}, "64 bytes from 192.0.2.7: icmp_seq=1 ttl=57 time=12.35 ms", undefined],
    [probe(2, 150, { bytes: 1480 }), { size: 1472 }, "1480 bytes from 192.0.2.7: icmp_seq=2 time=150.0 ms", undefined],
    [probe(3, 20, { method: "tcp" }), { resolvedIp: null }, "Connected to example.net: tcp_seq=3 time=20.00 ms", undefined],
    [probe(4, null, { error: "unreachable", from: "10.0.0.1" }), {}, "From 10.0.0.1 icmp_seq=4 Destination Host Unreachable", "warn"],
    [probe(5, null, { error: "ttl_expired" }), {}, "From 192.0.2.7 icmp_seq=5 Time to live exceeded", "warn"],
    [probe(6, null, { error: "too_big", mtu: 1400 }), {}, "From 192.0.2.7 icmp_seq=6 Frag needed and DF set (mtu = 1400)", "warn"],
    [probe(7, null, { error: "too_big" }), {}, "From 192.0.2.7 icmp_seq=7 Frag needed and DF set", "warn"],
    [probe(8, null, { error: "send_failed" }), {}, "ping: sendmsg: icmp_seq=8 Network is unreachable", "warn"],
    [probe(9, null, { error: "timeout" }), {}, "Request timeout for icmp_seq 9", "bad"],
    [probe(10, null), {}, "Request timeout for icmp_seq 10", "bad"],
  ])("%j reads as expected", (item, change, text, tone) => {
    const line = probeLine(item, { ...run, ...change });
    expect(line.text).toBe(text);
    expect(line.tone).toBe(tone);
  });

  it("a stopped run ends with ^C and the statistics block", () => {
    const tracker = new PingStatsTracker();
    const probes = [probe(1, 10), probe(2, null), probe(3, 14), probe(4, 12)];
    probes.forEach((p) => tracker.add(p));
    const lines = transcript(probes, tracker.stats(), { ...run, size: 56, finished: true, cancelled: true }).map((l) => l.text);
    expect(lines[0]).toBe("PING example.net (192.0.2.7) 56(84) bytes of data.");
    expect(lines.slice(-5)).toEqual([
      "^C",
      "",
      "--- example.net ping statistics ---",
      "4 packets transmitted, 3 received, 25% packet loss",
      "rtt min/avg/max/mdev = 10.000/12.000/14.000/1.633 ms",
    ]);
  });

  it("of a long run are cut to the newest lines, the statistics last", () => {
    const tracker = new PingStatsTracker();
    const probes = Array.from({ length: 5_000 }, (_, i) => probe(i + 1, 5));
    probes.forEach((p) => tracker.add(p));
    const lines = transcript(probes, tracker.stats(), { ...run, finished: true }, 1_000);
    expect(lines).toHaveLength(1_000);
    expect(lines[lines.length - 1].text).toBe("rtt min/avg/max/mdev = 5.000/5.000/5.000/0.000 ms");
    expect(lines[lines.length - 5].text).toContain("icmp_seq=5000 ");
    expect(transcript(probes, tracker.stats(), { ...run, finished: true })).toHaveLength(5_005);
  });
});

describe("traceroute hop lines", () => {
  it.each([
    [{ ttl: 7, ip: null, rttMs: null, reached: false }, " 7  * * *", undefined],
    // The trace keeps whole milliseconds: below one reads "<1", never "0.0".
    [{ ttl: 1, ip: "192.0.2.254", rttMs: 0, reached: false }, " 1  192.0.2.254  <1 ms", undefined],
    [{ ttl: 12, ip: "192.0.2.1", rttMs: 8, reached: false }, "12  192.0.2.1  8 ms", undefined],
    [{ ttl: 3, ip: "192.0.2.9", rttMs: 20, reached: true }, " 3  192.0.2.9  20 ms  (destination reached)", "good"],
  ])("%j reads %j", (hop, text, tone) => {
    expect(hopLine(hop)).toEqual(tone ? { text, tone } : { text });
  });
});

it.each([
  [0, 60],
  [1, 2],
  [4, 4],
  [20, 20],
])("the sparkline of a run of %d probes has %d slots", (count, slots) => expect(sparkCapacity(count)).toBe(slots));
