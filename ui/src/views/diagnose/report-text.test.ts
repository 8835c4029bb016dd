// The copied report: a fixed report gives exactly this text, and its parts come and go with the
// report's contents.
import { describe, expect, it } from "vitest";
import { en } from "../../i18n/dashboard/en";
import { diagText } from "./diag-text";
import { cutLineReport, healthyReport } from "./fixtures";
import { buildReportText } from "./report-text";

const text = diagText(en, "en", false);
const CREATED = "Dec 15, 05:30:07";

const EXPECTED = `Vessa diagnosis report - Created Dec 15, 05:30:07

Problem: You are on the network, but there is no internet

[Problem] The route stops
  The last device that answered is hop 3 (198.51.100.1), in your provider's network. Nothing beyond it replied.
  Likely cause:
    - The router is overloaded, old, or needs a restart.
  What to do:
    1. Restart your router and modem: unplug them for 30 seconds, plug them back in, and wait 2 minutes.
    2. Look at the modem's lights: the internet or online light should be on and steady.
    3. Contact your provider and give them these numbers.

[Warning] Names that don't exist get an answer
  A name that does not exist was resolved to 203.0.113.98. Your DNS rewrites "not found" answers, which can send you to advertising or search pages.
  Likely cause:
    - Your provider or router replaces "not found" answers with a search or advertising page.
  What to do:
    1. Set the DNS server to 1.1.1.1 or 8.8.8.8 (on the device or in the router).

[Note] Some well-known sites can't be reached
  2 of 5 international test sites could not be opened although the internet works. The cause can be the site itself, your DNS, or filtering on the way. Kestrelin can tell which.
  What to do:
    1. Open Kestrelin to see which sites are affected and why.

Checked and fine:
  [OK] The link to your router is healthy - Router: 3.2 ms delay, 0.5 ms jitter, 0.0% lost.
  [OK] The packet size is normal - Full-size packets (1500 bytes) pass without being split.

Checks:
  Network connection and Wi-Fi: Done
  Link to your router: Done
  Reaching the internet: Done
  Wi-Fi login page (hotel, café) and device clock: Done
  DNS (name lookup): Done
  IPv6: Needs a working internet connection
  Packet size: Not available on this platform
  Route to the internet: Done
  Domestic and international sites: Could not be completed
  Speed and delay under load: Needs a working internet connection

Router: 3.2 ms delay, 0.5 ms jitter, 0.0% lost
Internet: Not measured
Steam: Not measured

Route to the internet:
  1  192.168.1.1  <1 ms  Home
  2  203.0.113.7  8 ms  Provider
  3  198.51.100.1  12 ms  Provider
  4  No reply  —  Unknown

Raw measurements:
  public_ip: 203.0.113.7 (203-0-113-7.dsl.example.net)
  local_ip: 192.168.1.20
  wifi: ssid="Home <b>Net</b>", bssid=a4:2b:b0:11:22:33, signal 78%`;

describe("report text", () => {
  it("a fixed report gives exactly this text, without a line feed at its end", () => {
    expect(buildReportText(text, cutLineReport(), CREATED)).toBe(EXPECTED);
  });

  it("without route hops the raw section follows the ping lines after one empty line", () => {
    const report = { ...cutLineReport(), path: [] };
    expect(buildReportText(text, report, CREATED)).toContain("Steam: Not measured\n\nRaw measurements:\n");
  });

  it("an all-good report has no finding blocks, only the fine list, and no target line", () => {
    const lines = buildReportText(text, healthyReport(), CREATED).split("\n");
    expect(lines.slice(2, 10)).toEqual([
      "OK: Your internet works well",
      "",
      "Checked and fine:",
      "  [OK] The link to your router is healthy - Router: 2.6 ms delay, 0.3 ms jitter, 0.0% lost.",
      "  [OK] The internet connection is healthy - Internet: 24 ms delay, 1.9 ms jitter, 0.0% lost.",
      "  [OK] DNS works - Your DNS answers in 12 ms.",
      "  [OK] Speed is fine - Download 87.3 Mbps, upload 21.4 Mbps.",
      "",
    ]);
    expect(lines.filter((line) => line.startsWith("Steam"))).toEqual([]);
  });

  it("a proxy app named for every port is told apart; named for one port only, beside that port", () => {
    const report = (apps: string[]) => ({
      ...healthyReport(),
      findings: [{ severity: "info" as const, what: { kind: "proxy_local_found", ports: [10808, 10809], apps }, causes: [], steps: [], goto: null }],
    });
    expect(buildReportText(text, report(["Clash", "Clash"]), CREATED)).toContain(
      "  Clash is running a proxy on 127.0.0.1:10808, 127.0.0.1:10809. Only apps set to use it go through it;");
    expect(buildReportText(text, report(["Clash"]), CREATED)).toContain(
      "  Something accepts connections on 127.0.0.1:10808 (Clash), 127.0.0.1:10809, which is typical");
  });

  // The trace keeps whole milliseconds: the hops' delays around a jump read as such, as in the route.
  it("the delays around a jump read as the trace's whole milliseconds", () => {
    const report = {
      ...cutLineReport(),
      findings: [{ severity: "info" as const, what: { kind: "path_jump", hop: 3, ip: "198.51.100.1", segment: "provider", before_ms: 0, after_ms: 95 },
        causes: [], steps: [], goto: null }],
    };
    expect(buildReportText(text, report, CREATED)).toContain("  The delay rises from <1 ms to 95 ms at hop 3 (198.51.100.1), in your provider's network.\n");
  });

  it("an id the table lacks reads as the id; a missing field keeps its placeholder", () => {
    const report = {
      ...healthyReport(),
      findings: [{ severity: "warning" as const, what: { kind: "brand_new" }, causes: ["unheard_of"], steps: [], goto: null },
        { severity: "warning" as const, what: { kind: "dns_slow" }, causes: [], steps: [], goto: null }],
    };
    const written = buildReportText(text, report, CREATED);
    expect(written).toContain("[Warning] finding.brand_new.title\n  finding.brand_new.found\n  Likely cause:\n    - cause.unheard_of\n");
    expect(written).toContain("  Your DNS server takes {system_ms} to answer a name.\n");
  });

  it("in a right-to-left language filled values are isolated, a segment text is not", () => {
    const lines = buildReportText(diagText(en, "en", true), cutLineReport(), CREATED).split("\n");
    expect(lines).toContain("  The last device that answered is hop \u20683\u2069 (\u2068198.51.100.1\u2069), in your provider's network. Nothing beyond it replied.");
    expect(lines).toContain("Router: \u20683.2 ms\u2069 delay, \u20680.5 ms\u2069 jitter, \u20680.0%\u2069 lost");
    expect(lines).toContain("  2  \u2068203.0.113.7\u2069  \u20688 ms\u2069  Provider");
  });
});
