// The tools view in Chromium on fixed data: pictures of each tool's view, at the window's minimum
// size and mirrored for a right-to-left language, and what a keyboard user gets. Runs against the
// real program are in tools-app.browser.test.ts.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { dashboardTable } from "../../src/i18n/dashboard-texts";
import type { LanguageCode } from "../../src/i18n/languages";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

// Fixed answers of the tools' commands, installed after the stand-in native side.
function installToolAnswers(): void {
  const host = window as unknown as Record<string, unknown>;
  const emit = (event: string, payload: unknown) => (host.__vessaEmit as (e: string, p: unknown) => void)(event, payload);
  const latencies = [14.21, 15.87, null, 13.02, 22.5, 14.9, 16.33, 13.8, 14.05, 15.5];
  host.__vessaAnswers = {
    tools_ping_start: (args: { count: number }) => {
      const runId = "00000000000000a1";
      setTimeout(() => {
        const count = args.count === 0 ? latencies.length : Math.min(args.count, latencies.length);
        for (let i = 0; i < count; i++) {
          const latencyMs = latencies[i];
          const probe = latencyMs === null
            ? { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs: null, error: "timeout" }
            : { sequence: i + 1, timestampMs: 1_765_000_000_000 + i * 1000, latencyMs, ttl: 57, bytes: 64, from: "1.1.1.1", method: "icmp" };
          emit("tools:ping-progress", { runId, probe });
        }
        emit("tools:ping-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
    get_system_snapshot: () => ({
      cpuPct: 37.5, cpuPerCore: [12, 48, 92, 30, 75, 5, 60, 20], memUsedBytes: 11_200_000_000, memTotalBytes: 16_000_000_000,
      gpu: { usagePct: 18.2, dedicatedMemBytes: 2_100_000_000 },
    }),
    get_processes: (args: { sortBy: string }) => {
      const rows = [
        { pid: 2310, name: "chromium", cpuPct: 24.4, memBytes: 1_840_000_000 },
        { pid: 881, name: "vessa", cpuPct: 3.1, memBytes: 182_000_000 },
        { pid: 1204, name: "a-process-with-a-very-long-name-that-is-cut-off-at-the-end", cpuPct: 1.2, memBytes: 96_000_000 },
        { pid: 1, name: "systemd", cpuPct: 0, memBytes: 12_500_000 },
      ];
      return args.sortBy === "memory" ? [...rows].sort((a, b) => b.memBytes - a.memBytes) : rows;
    },
    get_tool_history: () => [
      { id: 4, tool: "ping", host: "1.1.1.1", resolvedIp: "1.1.1.1", startedAtMs: 1_765_000_300_000, finishedAtMs: 1_765_000_304_000, cancelled: false,
        summary: { sent: 4, received: 3, packetLossPct: 25, avgMs: 11.6, probes: [{ sequence: 1, latencyMs: 10.2 }, { sequence: 2, latencyMs: null }, { sequence: 3, latencyMs: 12.9 }, { sequence: 4, latencyMs: 11.7 }] } },
      { id: 3, tool: "traceroute", host: "example.net", resolvedIp: "93.184.215.14", startedAtMs: 1_765_000_200_000, finishedAtMs: 1_765_000_210_000, cancelled: true,
        summary: { reached: false, hops: [{ ttl: 1, ip: "192.168.1.1", rttMs: 1.1, reached: false }, { ttl: 2, ip: null, rttMs: null, reached: false }] } },
      { id: 2, tool: "portCheck", host: "192.168.1.1", resolvedIp: "192.168.1.1", startedAtMs: 1_765_000_100_000, finishedAtMs: 1_765_000_101_000, cancelled: false,
        summary: { results: [{ port: 80, open: true, rttMs: 1 }, { port: 443, open: true, rttMs: 1 }, { port: 22, open: false, rttMs: null }] } },
      { id: 1, tool: "dnsLookup", host: "example.net", resolvedIp: null, startedAtMs: 1_765_000_000_000, finishedAtMs: 1_765_000_000_500, cancelled: false,
        summary: { host: "example.net", records: [{ recordType: "A", value: "93.184.215.14", ttlSecs: 300 }] } },
    ],
    get_network_info: () => ({ name: "eth0", description: "Intel Ethernet I219-V", interfaceType: "Ethernet", localIp: "192.168.1.20", gatewayIp: "192.168.1.1" }),
    longrun_running: () => null,
    longrun_sessions: () => [
      { id: 12, startedAtMs: 1_765_000_000_000, endedAtMs: 1_765_001_800_000, intervalMs: 5_000, durationS: 1_800,
        targets: [{ key: "internet", label: "Internet" }, { key: "router", label: "Router" }], meta: { appVersion: "0.9.98" },
        summary: null, sampleCount: 720, running: false },
      { id: 11, startedAtMs: 1_764_900_000_000, endedAtMs: 1_764_903_600_000, intervalMs: 5_000, durationS: 3_600,
        targets: [{ key: "internet", label: "Internet" }], meta: {}, summary: { worstLossPct: 0.42, outages: 1 }, sampleCount: 720, running: false },
    ],
    longrun_samples: (args: { sessionId: number; afterId: number }) => {
      if (args.afterId > 0) return [];
      const rows: [number, number, string, number | null][] = [];
      let id = 0;
      for (let i = 0; i < 360; i++) {
        const t = 1_765_000_000_000 + i * 5_000;
        const down = i >= 200 && i < 206;
        rows.push([++id, t, "internet", down ? null : 18 + 6 * Math.sin(i / 9) + (i % 7)]);
        rows.push([++id, t, "router", i === 90 ? null : 2 + (i % 3) * 0.4]);
      }
      return rows;
    },
    tool_lan_network: () => ({ localIp: "192.168.1.20", prefix: 24, gateway: "192.168.1.1", dns: ["192.168.1.1"] }),
    tool_subnet_calc: () => ({
      version: 4, address: "192.168.1.20", prefix: 24, network: "192.168.1.0", broadcast: "192.168.1.255",
      firstHost: "192.168.1.1", lastHost: "192.168.1.254", hostCount: "254", addressCount: "256", mask: "255.255.255.0",
      wildcard: "0.0.0.255", maskBinary: "11111111.11111111.11111111.00000000", class: "C", kind: "private", isNetworkAddress: false,
    }),
    tool_subnet_split: () => ({ rows: ["192.168.1.0/26", "192.168.1.64/26", "192.168.1.128/26", "192.168.1.192/26"], total: "4", truncated: false }),
    tool_mtr_start: (args: { onEvent: string }) => {
      const send = (message: unknown) => (host.__vessaChannels as Map<string, (m: unknown) => void>).get(args.onEvent)?.(message);
      const row = (ttl: number, ip: string | null, lossPct: number, avgMs: number | null, extra: Record<string, unknown> = {}) => ({
        ttl, ip, rdns: null, asn: null, asName: null, country: null, owner: "transit", sent: 20, received: Math.round(20 * (1 - lossPct / 100)),
        lossPct, lastMs: avgMs, avgMs, bestMs: avgMs === null ? null : avgMs - 1, worstMs: avgMs === null ? null : avgMs + 6,
        stddevMs: avgMs === null ? null : 1.4, reached: false, ...extra,
      });
      setTimeout(() => {
        send({ event: "started", host: "example.net", ip: "93.184.215.14" });
        send({
          event: "update", round: 20,
          hops: [
            row(1, "192.168.1.1", 0, 1.2, { rdns: "router.lan", owner: "local" }),
            row(2, "100.64.0.1", 15, 9.8, { owner: "provider", asn: 64500, asName: "EXAMPLE-ISP", country: "PT" }),
            row(3, null, 100, null),
            row(4, "198.51.100.7", 0, 31.5, { rdns: "ae1.core.example.org", asn: 64501, asName: "TRANSIT", country: "DE" }),
            row(5, "93.184.215.14", 0, 162.4, { owner: "destination", reached: true, asn: 15133, asName: "EDGECAST" }),
          ],
          verdict: { kind: "delay_from", hop: 5, jump_ms: 130 },
        });
      }, 10);
      return 7;
    },
    tool_mtu_start: (args: { onEvent: string }) => {
      const send = (message: unknown) => (host.__vessaChannels as Map<string, (m: unknown) => void>).get(args.onEvent)?.(message);
      setTimeout(() => {
        send({ event: "started", ip: "1.1.1.1" });
        for (const [size, result] of [[1472, "too_big"], [1000, "ok"], [1236, "ok"], [1354, "ok"], [1413, "ok"], [1442, "too_big"], [1427, "ok"], [1434, "lost"], [1434, "ok"], [1438, "too_big"], [1436, "too_big"], [1435, "too_big"]] as const) {
          send({ event: "probe", size, result });
        }
        send({ event: "done", error: null, pathMtu: 1462, exact: true, probes: 12, verdict: "tunnel", cancelled: false });
      }, 10);
      return 8;
    },
    tools_traceroute_start: () => {
      const runId = "00000000000000b1";
      const hops = [
        { ttl: 1, ip: "192.168.1.1", rttMs: 1.21, reached: false },
        { ttl: 2, ip: null, rttMs: null, reached: false },
        { ttl: 3, ip: "100.64.0.1", rttMs: 9.84, reached: false },
        { ttl: 4, ip: "1.1.1.1", rttMs: 14.02, reached: true },
      ];
      setTimeout(() => {
        for (const hop of hops) emit("tools:traceroute-progress", { runId, hop });
        emit("tools:traceroute-finished", { runId, cancelled: false });
      }, 10);
      return { runId, resolvedIp: "1.1.1.1" };
    },
  };
}

async function openTools(width: number, height: number, options: { language?: LanguageCode; expert?: boolean } = {}): Promise<Page> {
  const table = dashboardTable(options.language ?? "en");
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture());
  await page.addInitScript(installToolAnswers);
  await page.addInitScript(({ code, expert }) => {
    if (code) localStorage.setItem("vessa.lang", code);
    else localStorage.removeItem("vessa.lang");
    localStorage.setItem("vessa.expert", expert ? "1" : "0");
  }, { code: options.language ?? "", expert: options.expert ?? false });
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  await page.locator(`button.header-button[title='${table.toolsTitle}']`).click();
  await page.getByRole("dialog", { name: table.advancedTools }).waitFor();
  expect(errors).toEqual([]);
  return page;
}

const calls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: Record<string, unknown> }[] }).__vessaCalls);

async function noSidewaysScroll(page: Page, width: number): Promise<void> {
  const layout = await page.evaluate(() => ({
    page: document.documentElement.scrollWidth,
    area: document.querySelector(".tools-area")!.scrollWidth,
    areaWidth: document.querySelector(".tools-area")!.clientWidth,
  }));
  expect(layout.page).toBeLessThanOrEqual(width);
  expect(layout.area).toBeLessThanOrEqual(layout.areaWidth);
}

async function runPing(page: Page, code: LanguageCode = "en"): Promise<void> {
  const table = dashboardTable(code);
  const run = page.getByRole("tabpanel", { name: table.toolPing }).getByRole("button", { name: table.run });
  await run.click();
  await run.waitFor();
}

describe("the tools view", () => {
  it("offers Ping, System and History outside expert mode and shows a basic ping", async () => {
    const page = await openTools(1320, 860);
    expect(await page.getByRole("tab").allTextContents()).toEqual(["Ping", "System", "History"]);
    await runPing(page);
    const tiles = page.getByRole("tabpanel", { name: "Ping" }).getByRole("group", { name: "Ping" });
    expect(await tiles.textContent()).toBe("last13 msavg14 msloss25 %");
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-ping-1320x860");
    await page.close();
  });

  it("in expert mode lists every tool and shows the ping transcript", async () => {
    const page = await openTools(1320, 860, { expert: true });
    expect(await page.getByRole("tab").count()).toBe(19);
    await page.getByRole("button", { name: "∞" }).click();
    await runPing(page);
    const lines = page.getByRole("tabpanel", { name: "Ping" }).locator(".tool-lines");
    await expect.poll(() => lines.textContent()).toContain("10 packets transmitted, 9 received, 10% packet loss");
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-ping-expert-1320x860");
    await page.close();
  });

  it("shows a traceroute's hops", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "Traceroute" }).click();
    const panel = page.getByRole("tabpanel", { name: "Traceroute" });
    await panel.getByRole("button", { name: "Run" }).click();
    await expect.poll(() => panel.locator(".tool-lines").textContent()).toContain("(destination reached)");
    expect(await panel.locator(".tool-lines > div").allTextContents()).toEqual([
      "traceroute to 1.1.1.1 (1.1.1.1), 30 hops max",
      " 1  192.168.1.1  1.2 ms",
      " 2  * * *",
      " 3  100.64.0.1  9.8 ms",
      " 4  1.1.1.1  14.0 ms  (destination reached)",
    ]);
    await matchPicture(page, "tools-traceroute-1320x860");
    await page.close();
  });

  it("calculates a subnet and splits it", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "Subnet calculator" }).click();
    const panel = page.getByRole("tabpanel", { name: "Subnet calculator" });
    const field = panel.getByRole("textbox", { name: "Address and prefix" });
    await expect.poll(() => field.inputValue()).toBe("192.168.1.20/24");
    await panel.getByRole("button", { name: "Calculate" }).click();
    await panel.getByText("Private (LAN)").waitFor();
    expect(await panel.getByRole("spinbutton", { name: "New prefix (/N)" }).inputValue()).toBe("25");
    await panel.getByRole("spinbutton", { name: "New prefix (/N)" }).fill("26");
    await panel.getByRole("button", { name: "Split" }).click();
    await panel.getByText("4 subnets in all").waitFor();
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-subnet-1320x860");
    await page.close();
  });

  it("shows the path-loss trace's hops and verdict", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "MTR" }).click();
    const panel = page.getByRole("tabpanel", { name: "MTR" });
    await panel.getByRole("textbox", { name: "Host" }).fill("example.net");
    await panel.getByRole("button", { name: "Start continuous trace" }).click();
    await panel.getByText("Delay rises from hop 5 (the destination's network).").waitFor();
    expect(await panel.locator("tbody tr").count()).toBe(5);
    await matchPicture(page, "tools-mtr-1320x860");
    await panel.getByRole("button", { name: "Stop" }).click();
    await expect.poll(async () => (await calls(page)).some((call) => call.command === "tool_stream_stop" && call.args.id === 7)).toBe(true);
    await page.close();
  });

  it("shows the MTU finder's probes and report", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "MTU finder" }).click();
    const panel = page.getByRole("tabpanel", { name: "MTU finder" });
    await panel.getByRole("button", { name: "Find the MTU" }).click();
    await panel.getByText("1462 bytes", { exact: true }).waitFor();
    expect(await panel.locator(".tool-lines > div").count()).toBe(12);
    await matchPicture(page, "tools-mtu-1320x860");
    await page.close();
  });

  it("shows the computer's load and its busiest processes", async () => {
    const page = await openTools(1320, 860);
    await page.getByRole("tab", { name: "System" }).click();
    const panel = page.getByRole("tabpanel", { name: "System" });
    await panel.getByText("chromium").waitFor();
    expect(await panel.locator(".system-core").count()).toBe(8);
    expect(await panel.getByText("11.2 GB / 16.0 GB").count()).toBe(1);
    await panel.getByRole("button", { name: "End task: chromium (2310)" }).click();
    await panel.getByRole("button", { name: "Confirm: chromium (2310)" }).waitFor();
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-system-1320x860");
    await page.close();
  });

  it("lists the recorded runs and expands one", async () => {
    const page = await openTools(1320, 860);
    await page.getByRole("tab", { name: "History" }).click();
    const panel = page.getByRole("tabpanel", { name: "History" });
    await panel.getByText("3/4 received, 25% loss, avg 12 ms", { exact: false }).waitFor();
    await panel.locator(".history-row").first().click();
    await panel.getByText("#2 timeout").waitFor();
    expect(await panel.getByText("stopped").count()).toBe(1);
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-history-1320x860");
    await page.close();
  });

  it("opens a past long-run test, stores its summary and shows its chart and outages", async () => {
    const page = await openTools(1320, 860, { expert: true });
    await page.getByRole("tab", { name: "Long-run test" }).click();
    const panel = page.getByRole("tabpanel", { name: "Long-run test" });
    await panel.getByText("Internet, Router  ·  Interrupted (Vessa was closed)").click();
    await panel.getByText("Finished").waitFor();
    await expect.poll(async () => (await calls(page)).some((call) => call.command === "longrun_set_summary" && call.args.sessionId === 12)).toBe(true);
    expect(await panel.locator(".longrun-outages li").count()).toBe(1);
    expect(await panel.locator(".longrun-chart polyline").count()).toBeGreaterThanOrEqual(2);
    await noSidewaysScroll(page, 1320);
    await matchPicture(page, "tools-longrun-1320x860");
    await panel.getByRole("button", { name: "Past tests (last 20)" }).click();
    await panel.getByText("Start test").waitFor();
    await matchPicture(page, "tools-longrun-form-1320x860");
    await page.close();
  });

  it.each([
    ["tools-380x560", 380, 560, undefined, false],
    ["tools-expert-380x560", 380, 560, undefined, true],
    ["tools-rtl-1320x860", 1320, 860, "ar", true],
    ["tools-rtl-380x560", 380, 560, "ar", true],
  ] as const)("%s never scrolls sideways and cuts no tab label", async (name, width, height, language, expert) => {
    const page = await openTools(width, height, { language, expert });
    if (expert) await page.getByRole("button", { name: dashboardTable(language ?? "en").pings5("10") }).click();
    await runPing(page, language);
    expect(await page.evaluate(() => document.documentElement.dir)).toBe(language ? "rtl" : "ltr");
    await noSidewaysScroll(page, width);
    const clipped = await page.getByRole("tab").evaluateAll((tabs) =>
      tabs.filter((tab) => [tab, ...tab.querySelectorAll<HTMLElement>("*")].some((part) => part.scrollWidth > part.clientWidth + 1)).map((tab) => tab.textContent),
    );
    expect(clipped).toEqual([]);
    await matchPicture(page, name);
    await page.close();
  });

  it("is reached and left by keyboard: the tabs move with the arrows and Escape closes it", async () => {
    const page = await openTools(1320, 860);
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor({ state: "detached" });
    const tools = page.locator("button.header-button[title='Advanced network tools']");
    expect(await tools.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor();
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Close");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("Ping");
    await page.keyboard.press("ArrowRight");
    expect(await page.getByRole("tab", { selected: true }).textContent()).toBe("System");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Host or IP");
    await page.keyboard.press("Enter");
    await page.getByRole("tabpanel", { name: "Ping" }).getByRole("group", { name: "Ping" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor({ state: "detached" });
    await page.close();
  });
});
