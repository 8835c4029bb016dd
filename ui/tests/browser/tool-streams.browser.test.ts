// The stream tools (port scan, devices on this network) in Chromium on a stand-in native side
// whose streams the test drives message by message: devices appear while the scan runs, Stop ends
// the stream, presets reach the command, text from the network stays text.
import { expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";

const shots = process.env.VESSA_SCREENSHOTS;

const built = useBuiltPage();

// Stream starts answer with an id; the network the LAN scan asks for is a /24.
function installStreamAnswers(): void {
  const host = window as unknown as Record<string, unknown>;
  host.__vessaAnswers = {
    tool_portscan_start: () => 11,
    tool_lanscan_start: () => 12,
    tool_stream_stop: () => null,
    tool_lan_network: () => ({ localIp: "192.168.1.100", prefix: 24, gateway: "192.168.1.1", dns: ["192.168.1.1"] }),
    tool_ip_test: () => ({ publicV4: "198.51.100.1" }),
  };
}

async function openTool(tab: string, width = 1320, height = 860): Promise<{ page: Page; tool: Locator }> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture());
  await page.addInitScript(installStreamAnswers);
  await page.addInitScript(() => localStorage.setItem("vessa.expert", "1"));
  await page.goto(built.url());
  await page.locator("button.header-button[title='Advanced network tools']").click();
  const dialog = page.getByRole("dialog", { name: "Advanced Tools" });
  await dialog.getByRole("tab", { name: tab, exact: true }).click();
  expect(errors).toEqual([]);
  return { page, tool: dialog.getByRole("tabpanel") };
}

// Sends a message on the newest channel the page made.
const send = (page: Page, message: Record<string, unknown>) =>
  page.evaluate((m) => {
    const channels = (window as unknown as { __vessaChannels: Map<string, (message: unknown) => void> }).__vessaChannels;
    [...channels.values()].at(-1)!(m);
  }, message);

const calls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: Record<string, unknown> }[] }).__vessaCalls);

async function screenshot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`), animations: "disabled", caret: "hide" });
}

const finding = (port: number, state: string, extra: Record<string, unknown> = {}) => ({
  event: "port", port, state, ms: 2.5, service: null, byBanner: false, banner: null, httpStatus: null, httpServer: null, tls: null, tlsName: null, ...extra,
});

it("port scan: the chosen preset reaches the command, its start shows no count before the total, findings arrive while it runs, Stop ends it with its done", async () => {
  const { page, tool } = await openTool("Port scan");
  await tool.getByRole("textbox", { name: "Host" }).fill("192.168.1.1");
  await tool.getByRole("button", { name: "Router admin" }).click();
  await tool.getByRole("textbox", { name: "Host" }).press("Enter");
  await expect.poll(async () => (await calls(page)).find((c) => c.command === "tool_portscan_start")?.args)
    .toMatchObject({ host: "192.168.1.1", preset: "router", custom: "443" });
  // Until the scan gives its total, the start shows without a count ("0 of 0" would be wrong).
  await tool.getByText("Starting the scan…", { exact: true }).waitFor();
  expect(await tool.textContent()).not.toContain("Scanned");
  await send(page, { event: "started", host: "192.168.1.1", ip: "192.168.1.1", total: 20, perSecond: 500, concurrency: 64 });
  await expect.poll(() => tool.textContent()).toContain("Scanned 0 of 20 ports");
  expect(await tool.textContent()).not.toContain("Starting the scan…");
  await send(page, finding(23, "open", { service: "telnet", byBanner: true, banner: "<script>window.__injected=1</script> login:" }));
  await send(page, finding(443, "open", { service: "https", byBanner: true, httpStatus: 200, tls: "TLSv1.3", tlsName: "router.lan" }));
  await send(page, finding(22, "filtered"));
  await send(page, { event: "progress", done: 3, total: 20 });
  await expect.poll(() => tool.textContent()).toContain("Scanned 3 of 20 ports");
  const text = await tool.textContent();
  expect(text).toContain("Port 23 Telnet");
  expect(text).toContain("<script>window.__injected=1</script> login:");
  expect(text).toContain("Unencrypted service open: Telnet.");
  expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
  await screenshot(page, "tool-port-scan");
  await tool.getByRole("button", { name: "Stop" }).click();
  await expect.poll(async () => (await calls(page)).filter((c) => c.command === "tool_stream_stop").map((c) => c.args)).toEqual([{ id: 11 }]);
  await send(page, { event: "done", open: 2, closed: 0, filtered: 1, ms: 900, cancelled: true, aborted: false });
  await expect.poll(() => tool.textContent()).toContain("Stopped before the end.");
  expect(await tool.getByRole("button", { name: "Scan ports" }).isEnabled()).toBe(true);
  await page.close();
});

it("devices on this network: rows appear while the scan runs, sorted by address; Stop ends it at once", async () => {
  const { page, tool } = await openTool("Devices on this network");
  await tool.getByRole("button", { name: "Scan network" }).click();
  await expect.poll(async () => (await calls(page)).find((c) => c.command === "tool_lanscan_start")?.args.request)
    .toEqual({ localIp: "192.168.1.100", prefix: 24, gateway: "192.168.1.1", dns: ["192.168.1.1"] });
  await send(page, { event: "started", subnet: "192.168.1.0/24", hosts: 254, clipped: false, localIp: "192.168.1.100", gatewayIp: "192.168.1.1", perSecond: 200, concurrency: 32 });
  const device = (ip: string, extra: Record<string, unknown>) => ({
    event: "device", ip, name: null, nameSource: null, kind: "unknown", vendor: null, model: null, workgroup: null, ports: [], services: [], ms: 3.2, isSelf: false, isGateway: false, ...extra,
  });
  await send(page, device("192.168.1.10", { name: "<img src=x onerror=window.__injected=1>", kind: "printer", services: ["ipp"], ports: [631] }));
  await send(page, device("192.168.1.1", { name: "router.lan", nameSource: "rdns", kind: "router", isGateway: true, vendor: "Acme" }));
  await send(page, device("192.168.1.9", { kind: "phone", vendor: null }));
  await expect.poll(() => tool.getByRole("row").count()).toBe(4);
  const ips = await tool.locator("tbody tr td:nth-child(2)").allTextContents();
  expect(ips).toEqual(["192.168.1.1", "192.168.1.9", "192.168.1.10"]);
  expect(await tool.textContent()).toContain("<img src=x onerror=window.__injected=1>");
  expect(await tool.textContent()).toContain("Asking the router over UPnP…");
  await send(page, { event: "router", info: { friendlyName: "Acme Home", manufacturer: "Acme", modelName: "AH-1", externalIp: "100.64.9.9", externalPrivate: false, externalCgnatRange: true, status: "Connected", uptimeS: 90061, linkType: "Ethernet", maxDownBps: 1e9, maxUpBps: 5e7, bytesSent: 2_500_000, bytesReceived: 999, mappings: [{ externalPort: 8080, internalClient: "192.168.1.10", internalPort: 80, protocol: "TCP", description: "printer web", enabled: true }], mappingsError: null } });
  await expect.poll(() => tool.textContent()).toContain("Port mappings (1)");
  expect(await tool.textContent()).toContain("is not a public address");
  await screenshot(page, "tool-lan");
  await tool.getByRole("button", { name: "Stop" }).click();
  await expect.poll(() => tool.textContent()).toContain("Stopped before the end.");
  await expect.poll(async () => (await calls(page)).filter((c) => c.command === "tool_stream_stop").length).toBe(1);
  // The native side's late messages change nothing.
  await send(page, device("192.168.1.50", { name: "late" }));
  await send(page, { event: "done", devices: 9, ms: 30_000, cancelled: true, aborted: false });
  await page.waitForTimeout(300);
  expect(await tool.getByRole("row").count()).toBe(4);
  await page.close();
});

it.each([["Port scan"], ["Devices on this network"], ["Wake-on-LAN"], ["Port Check"]])(
  "%s at the smallest window has no sideways scrolling",
  async (tab) => {
    const { page, tool } = await openTool(tab, 380, 560);
    const widths = await tool.evaluate((element) => ({ scroll: element.scrollWidth, client: element.clientWidth, page: document.documentElement.scrollWidth, window: document.documentElement.clientWidth }));
    expect(widths.scroll).toBeLessThanOrEqual(widths.client + 1);
    expect(widths.page).toBeLessThanOrEqual(widths.window);
    await screenshot(page, `tool-${tab.replace(/\W+/g, "-").toLowerCase()}-380`);
    await page.close();
  },
);
