// The tools view against the real program without a display, in the test namespace: pings and
// traces of loopback run for real and their rows arrive live. Needs VESSA_BIN; skipped without it.
import { describe, expect, it } from "vitest";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;
const shots = process.env.VESSA_SCREENSHOTS;

describe.skipIf(!program)("the tools view on the live program", () => {
  const live = useLiveProgram(program!);

  async function openTools(expert: boolean): Promise<Page> {
    const page = await live.browser().newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript((on) => {
      localStorage.removeItem("vessa.lang");
      localStorage.setItem("vessa.expert", on ? "1" : "0");
      // Every tools event the page receives, counted by name.
      const counts: Record<string, number> = {};
      (window as unknown as { __toolEvents: Record<string, number> }).__toolEvents = counts;
      const count = () => {
        const bridge = (window as unknown as { __VESSA__?: { listen(e: string, h: () => void): Promise<unknown> } }).__VESSA__;
        if (!bridge) return setTimeout(count, 10);
        for (const name of ["tools:ping-progress", "tools:ping-finished"]) {
          void bridge.listen(name, () => (counts[name] = (counts[name] ?? 0) + 1));
        }
      };
      count();
    }, expert);
    await page.goto(live.running().urlFor("main"));
    await page.waitForSelector("#root > .root-frame");
    await page.locator("button.header-button[title='Advanced network tools']").click();
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor();
    return page;
  }

  // Whether this build of the program answers a command (a missing one fails with "... not found").
  const answers = async (page: Page, command: string, args: Record<string, unknown> = {}) =>
    page.evaluate(({ command, args }) =>
      (window as unknown as { __VESSA__: { invoke(c: string, a: object): Promise<unknown> } }).__VESSA__.invoke(command, args).then(
        () => true,
        (error: unknown) => !(typeof error === "string" && error.endsWith("not found")),
      ), { command, args });

  const shoot = async (page: Page, name: string) => {
    if (shots) await page.screenshot({ path: `${shots}/${name}.png` });
  };

  it("a ping of loopback shows its probes as they arrive and its statistics at the end", async () => {
    const page = await openTools(true);
    const panel = page.getByRole("tabpanel", { name: "Ping" });
    await panel.getByRole("textbox", { name: "Host or IP" }).fill("127.0.0.1");
    await panel.getByRole("button", { name: "Run" }).click();
    const lines = panel.locator(".tool-lines > div");
    await expect.poll(() => lines.allTextContents()).toContainEqual(expect.stringMatching(/^PING 127\.0\.0\.1 \(127\.0\.0\.1\)/));
    // The second probe comes a second after the first: rows arrive while the run goes on.
    await expect.poll(async () => (await lines.allTextContents()).some((line) => /(icmp|tcp)_seq=1\b/.test(line))).toBe(true);
    expect(await panel.getByRole("button", { name: "Stop" }).isVisible()).toBe(true);
    await expect.poll(() => lines.allTextContents()).toContainEqual("5 packets transmitted, 5 received, 0% packet loss");
    await shoot(page, "live-tools-ping");
    // The finished run is recorded and heads the History view.
    if (await answers(page, "get_tool_history", { tool: null, limit: 1 })) {
      await page.getByRole("tab", { name: "History" }).click();
      const history = page.getByRole("tabpanel", { name: "History" });
      const first = history.locator(".history-row").first();
      await expect.poll(() => first.textContent()).toContain("127.0.0.1");
      expect(await first.textContent()).toContain("5/5 received, 0% loss");
      await shoot(page, "live-tools-history");
    }
    await page.close();
  });

  it("a short long-run test of loopback records samples and exports them as CSV", async (context) => {
    const page = await openTools(true);
    if (!(await answers(page, "longrun_sessions"))) {
      await page.close();
      context.skip();
    }
    await page.getByRole("tab", { name: "Long-run test" }).click();
    const panel = page.getByRole("tabpanel", { name: "Long-run test" });
    await panel.getByRole("button", { name: "Internet" }).click();
    await panel.getByRole("textbox", { name: "Another host (optional)" }).fill("127.0.0.1");
    await panel.getByRole("button", { name: "1 s" }).click();
    await panel.getByRole("button", { name: "15 min" }).click();
    await panel.getByRole("button", { name: "Start test" }).click();
    await panel.getByText("Recording").waitFor();
    await expect.poll(() => panel.locator(".longrun-chart polyline").count()).toBeGreaterThan(0);
    await panel.getByRole("button", { name: "Stop" }).click();
    await panel.getByText("Finished").waitFor();
    await shoot(page, "live-tools-longrun");
    await panel.getByRole("button", { name: "CSV file (every sample)" }).click();
    const csv = () => readdirSync(live.running().saveDir).filter((name) => /^vessa-longrun-\d{4}(-\d\d){5}\.csv$/.test(name));
    await expect.poll(() => csv().length).toBe(1);
    // The file shows up as the write begins: wait for its first sample.
    const read = () => readFileSync(join(live.running().saveDir, csv()[0]), "utf8").split("\n");
    await expect.poll(() => read()[1] ?? "").toMatch(/^\d{4}-\d\d-\d\dT[\d:.]+Z,127\.0\.0\.1,[\d.]*,[01]$/);
    expect(read()[0]).toBe("timestamp,target,latency_ms,lost");
    await page.close();
  });

  it("a traceroute of loopback reaches its destination", async () => {
    const page = await openTools(true);
    await page.getByRole("tab", { name: "Traceroute" }).click();
    const panel = page.getByRole("tabpanel", { name: "Traceroute" });
    await panel.getByRole("textbox", { name: "Host or IP" }).fill("127.0.0.1");
    await panel.getByRole("button", { name: "Run" }).click();
    await expect.poll(() => panel.locator(".tool-lines").textContent()).toContain("(destination reached)");
    expect(await panel.locator(".tool-lines > div").first().textContent()).toBe("traceroute to 127.0.0.1 (127.0.0.1), 30 hops max");
    await panel.getByRole("button", { name: "Run" }).waitFor();
    await shoot(page, "live-tools-traceroute");
    await page.close();
  });

  it("closing the tools view stops an open-ended ping", async () => {
    const page = await openTools(true);
    const panel = page.getByRole("tabpanel", { name: "Ping" });
    await panel.getByRole("textbox", { name: "Host or IP" }).fill("127.0.0.1");
    await panel.getByRole("button", { name: "∞" }).click();
    await panel.getByRole("button", { name: "Run" }).click();
    const events = () => page.evaluate(() => ({ ...(window as unknown as { __toolEvents: Record<string, number> }).__toolEvents }));
    await expect.poll(async () => (await events())["tools:ping-progress"] ?? 0).toBeGreaterThanOrEqual(2);
    await page.getByRole("button", { name: "Close" }).first().click();
    await page.getByRole("dialog", { name: "Advanced Tools" }).waitFor({ state: "detached" });
    await expect.poll(async () => (await events())["tools:ping-finished"] ?? 0).toBe(1);
    await page.close();
  });
});
