// The tools view in Chromium on fixed data: pictures of each tool's view, at the window's minimum
// size and mirrored for a right-to-left language, and what a keyboard user gets. Runs against the
// real program are in tools-app.browser.test.ts.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { openFixedDashboard } from "./fixed-dashboard";
import { dashboardTable, dashboardText } from "../../src/i18n/dashboard-texts";
import type { LanguageCode } from "../../src/i18n/languages";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

async function openTools(width: number, height: number, options: { language?: LanguageCode; expert?: boolean } = {}): Promise<Page> {
  const table = dashboardTable(options.language ?? "en");
  const { page, errors } = await openFixedDashboard(built, width, height, options);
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
      " 1  192.168.1.1  <1 ms",
      " 2  * * *",
      " 3  100.64.0.1  9 ms",
      " 4  1.1.1.1  14 ms  (destination reached)",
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
    if (expert) await page.getByRole("button", { name: dashboardText(language ?? "en").format(dashboardTable(language ?? "en").pings5, { count: 10 }) }).click();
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
