// The diagnose view against the real program inside the lab (tests/ui/diagnose_view_lab_test.cpp
// builds one diagnosis scenario's lab and runs this file in its client namespace). Needs VESSA_BIN
// and VESSA_DIAGNOSE_SCENARIO: "healthy", "provider link cut" or "DNS dead". Only the case of that
// scenario is written down for the run, so that a run shows no skipped cases; a name without a
// case writes none, and the run fails for want of one.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { recordCalls } from "./call-recorder";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;
const scenario = process.env.VESSA_DIAGNOSE_SCENARIO ?? "";
const CHECKS = ["link", "router", "internet", "login", "dns", "ipv6", "mtu", "path", "reach", "speed"];

type Bridge = { invoke(command: string, args?: object): Promise<unknown> };
type Calls = { command: string }[];

describe.skipIf(!program || !scenario)(`the diagnose view in the lab (${scenario})`, () => {
  const live = useLiveProgram(program!);

  async function openDashboard(): Promise<Page> {
    const page = await live.browser().newPage();
    await page.setViewportSize({ width: 1320, height: 860 });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(recordCalls);
    await page.goto(live.running().urlFor("main"));
    await page.waitForSelector("#root > .root-frame");
    // The progress events as the native side sends them, seen whether or not the view is open;
    // and the reach check's control sites and a small speed test, as the lab serves them.
    await page.evaluate(async () => {
      const host = window as unknown as { __VESSA__: Bridge & { listen(event: string, handler: (payload: unknown) => void): Promise<unknown> }; __events: string[] };
      host.__events = [];
      await host.__VESSA__.listen("vessa:diagnose-progress", (payload) => {
        const event = payload as { event: string; check?: string; outcome?: { id: string } };
        host.__events.push(event.event === "started" ? `started ${event.check}` : `finished ${event.outcome?.id}`);
      });
      const bridge = host.__VESSA__;
      const settings = (await bridge.invoke("get_settings")) as Record<string, unknown>;
      await bridge.invoke("update_settings", {
        settings: { ...settings, speedTestBytes: 2_000_000, internetCheck: { domestic: ["home.example"], international: ["world.example"] } },
      });
    });
    return page;
  }

  const events = (page: Page) => page.evaluate(() => (window as unknown as { __events: string[] }).__events);
  const runs = (page: Page) =>
    page.evaluate(() => (window as unknown as { __vessaCalls: Calls }).__vessaCalls.filter((c) => c.command === "run_diagnostics").length);

  // Runs the diagnosis from the dashboard's button and waits for its verdict; with `reopen`, the
  // view is closed after the first check and opened again two checks later.
  async function diagnose(page: Page, reopen = false): Promise<string> {
    await page.getByRole("button", { name: "Diagnose" }).click();
    const dialog = page.getByRole("dialog", { name: "Diagnose" });
    await dialog.waitFor();
    if (reopen) {
      await page.locator("[data-check=link][data-status=done]").waitFor();
      await dialog.getByRole("button", { name: "Close" }).last().click();
      await expect.poll(() => events(page)).toContain("finished router");
      await page.getByRole("button", { name: "Diagnose" }).click();
      await page.locator("[data-check=router][data-status=done]").waitFor();
    }
    const verdict = page.locator(".diag-verdict");
    await verdict.waitFor({ timeout: 200_000 });
    return (await verdict.textContent()) ?? "";
  }

  // Each check starts after the one before it has finished, in the fixed order.
  const IN_ORDER = CHECKS.flatMap((check) => [`started ${check}`, `finished ${check}`]);

  const cases: Record<string, [string, () => Promise<void>]> = {};
  const scenarioCase = (name: string, title: string, body: () => Promise<void>) => (cases[name] = [title, body]);

  scenarioCase("healthy", "a healthy line: all good, and closing mid-run keeps the one run", async () => {
    const page = await openDashboard();
    const verdict = await diagnose(page, true);
    expect(await runs(page)).toBe(1);
    expect(await events(page)).toEqual(IN_ORDER);
    // The lab's resolver can answer slowly on a loaded machine; nothing may read as a fault of the line.
    expect(["Your internet works well", "Your internet works, but DNS is slow"]).toContain(verdict);
    expect(await page.locator(".diag-card.diag-sev-problem").count()).toBe(0);
    await page.getByRole("button", { name: /^Checked and fine \(\d+\)$/ }).click();
    const fine = await page.locator(".diag-card.diag-sev-ok .diag-card-title").allTextContents();
    expect(fine).toEqual(expect.arrayContaining(["The link to your router is healthy", "The internet connection is healthy", "Test sites open"]));
    await page.close();
  });

  scenarioCase("provider link cut", "a cut provider link: no internet, the checks in order, the last hop named", async () => {
    const page = await openDashboard();
    expect(await diagnose(page)).toBe("You are on the network, but there is no internet");
    expect(await events(page)).toEqual(IN_ORDER);
    const route = page.locator(".diag-card", { hasText: "The route stops" });
    expect(await route.textContent()).toContain("The last device that answered is hop 3 (100.64.0.1), in your provider's network.");
    await page.close();
  });

  scenarioCase("DNS dead", "a dead router DNS: names fail while the internet answers", async () => {
    const page = await openDashboard();
    expect(await diagnose(page)).toBe("Your internet works, but DNS (name lookup) doesn't");
    const first = page.locator(".diag-card").first();
    expect(await first.locator(".diag-card-title").textContent()).toBe("DNS lookups fail");
    await page.close();
  });

  const chosen = cases[scenario];
  if (chosen) it(chosen[0], chosen[1], 300_000);
});
