// The dashboard and its drawers in Chromium on fixed data: pictures at the window's size, at its
// minimum size and mirrored for a right-to-left language, and what a keyboard user and a reader
// of untrusted labels get. The live behaviour against the real program is in live-app.browser.test.ts.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { dashboardTable } from "../../src/i18n/dashboard-texts";
import { LANGUAGES } from "../../src/i18n/languages";
import { brokenWords } from "./broken-words";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative, type FixedAnswers } from "./fixed-native";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

async function openDashboard(width: number, height: number, options: { language?: string; fixture?: FixedAnswers } = {}): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, options.fixture ?? dashboardFixture());
  // Local storage outlives the page in this browser profile: set or clear the language each time.
  await page.addInitScript((code) => (code ? localStorage.setItem("vessa.lang", code) : localStorage.removeItem("vessa.lang")), options.language ?? "");
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.getByRole("listitem", { name: "Cloudflare DNS" }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(errors).toEqual([]);
  return page;
}

const calls = (page: Page) =>
  page.evaluate(() => (window as unknown as { __vessaCalls: { command: string; args: Record<string, unknown> }[] }).__vessaCalls);

describe("dashboard pictures", () => {
  it.each([
    ["dashboard-1320x860", 1320, 860, undefined],
    ["dashboard-380x560", 380, 560, undefined],
    ["dashboard-rtl-1320x860", 1320, 860, "ar"],
  ])("%s matches its stored picture and never scrolls sideways", async (name, width, height, language) => {
    const page = await openDashboard(width, height, { language });
    const layout = await page.evaluate(() => ({
      dir: document.documentElement.dir,
      scrollWidth: document.documentElement.scrollWidth,
      gridScrollWidth: document.querySelector(".dash-grid")!.scrollWidth,
      gridWidth: document.querySelector(".dash-grid")!.clientWidth,
    }));
    expect(layout.dir).toBe(language ? "rtl" : "ltr");
    expect(layout.scrollWidth).toBeLessThanOrEqual(width);
    expect(layout.gridScrollWidth).toBeLessThanOrEqual(layout.gridWidth);
    await matchPicture(page, name);
    await page.close();
  });
});

describe("dashboard on fixed data", () => {
  it("shows the score, its reason and the readings", async () => {
    const page = await openDashboard(1320, 860);
    const score = page.getByRole("region", { name: "Vessa Score" });
    await expect.poll(() => score.textContent()).toContain("Unstable · jitter 42 ms");
    expect(await score.textContent()).toContain("Public WAN (1.1.1.1) · last 5 mins");
    const router = page.getByRole("group", { name: "Router" });
    expect(await router.textContent()).toContain("3 ms");
    await page.close();
  });

  it("renders labels from the network as text", async () => {
    const page = await openDashboard(1320, 860);
    await page.getByRole("listitem", { name: "<b>Home NAS</b>" }).waitFor();
    expect(await page.locator(".matrix-tile b").count()).toBe(0);
    await page.close();
  });

  it("a range change sends the history and score calls for the new range", async () => {
    const page = await openDashboard(1320, 860);
    await page.getByRole("radio", { name: "24 hours" }).click();
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.args.range === "24h").map((c) => `${c.command}:${c.args.targetId}`).sort())
      .toEqual(["get_history:gateway", "get_history:wan", "get_history:wan", "get_range_score:wan"]);
    await page.close();
  });

  it("picking a service tells the engine and adds it as a third hop", async () => {
    const page = await openDashboard(1320, 860);
    await page.getByRole("combobox", { name: "Target" }).selectOption("cloudflare");
    await expect.poll(async () => (await calls(page)).some((c) => c.command === "set_active_target" && c.args.targetId === "cloudflare")).toBe(true);
    await page.getByRole("group", { name: "Cloudflare DNS" }).waitFor();
    await page.close();
  });

  it("the incident log opens from the keyboard, lists newest first and closes on Escape", async () => {
    const page = await openDashboard(1320, 860);
    const button = page.getByRole("button", { name: "Incident Log" });
    expect(await button.textContent()).toContain("2");
    await button.focus();
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("dialog", { name: "Incident Log" });
    await drawer.waitFor();
    const rows = drawer.getByRole("row");
    expect(await rows.nth(1).textContent()).toContain("<i>NAS</i>");
    expect(await rows.nth(1).textContent()).toContain("Latency spiked to 8.3 ms");
    expect(await rows.nth(2).textContent()).toContain("Router");
    expect(await drawer.textContent()).toContain("2 recorded events");
    await matchPicture(page, "incident-log-1320x860");
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "hidden" });
    await page.close();
  });

  it("the speed test card runs from the keyboard with the settings' size, shows its rates and a refusal", async () => {
    const page = await openDashboard(1320, 860);
    const card = page.getByRole("region", { name: "Speed Test" });
    expect(await card.getByRole("radio", { name: "25 MB" }).getAttribute("aria-checked")).toBe("true");
    // The first run waits until the test lets it answer; the second is refused.
    await page.evaluate(() => {
      const host = window as unknown as Record<string, unknown>;
      let runs = 0;
      host.__vessaAnswers = {
        run_speed_test: () =>
          ++runs === 1
            ? new Promise((resolve) => (host.__finishRun = () => resolve({ downloadMbps: 123.45, uploadMbps: 9.87, timestampMs: 1 })))
            : Promise.reject({ code: "speed_test_rejected", detail: "403" }),
      };
    });
    // The sizes are one tab stop, on the chosen one; an arrow key moves the choice and the focus.
    const stops = await Promise.all((await card.getByRole("radio").all()).map((radio) => radio.getAttribute("tabindex")));
    expect(stops).toEqual(["-1", "0", "-1", "-1"]);
    await card.getByRole("radio", { name: "25 MB" }).focus();
    await page.keyboard.press("ArrowRight");
    const fifty = card.getByRole("radio", { name: "50 MB" });
    expect(await fifty.getAttribute("aria-checked")).toBe("true");
    expect(await fifty.evaluate((radio) => radio === document.activeElement)).toBe(true);
    const run = card.getByRole("button", { name: "Run Speed Test" });
    await run.focus();
    await page.keyboard.press("Enter");
    const testing = card.getByRole("button", { name: "Testing…" });
    expect(await testing.isDisabled()).toBe(true);
    expect(await card.getByRole("radio", { name: "10 MB" }).isDisabled()).toBe(true);
    await page.evaluate(() => (window as unknown as { __finishRun: () => void }).__finishRun());
    await expect.poll(() => card.textContent()).toContain("123Mbps download");
    expect(await card.textContent()).toContain("9.9Mbps upload");
    expect((await calls(page)).filter((c) => c.command === "run_speed_test").map((c) => c.args)).toEqual([{ bytes: 50_000_000 }]);
    await run.click();
    expect(await card.getByRole("alert").textContent()).toBe("The speed test server refused the request (403).");
    expect(await card.textContent()).toContain("123Mbps download");
    await page.close();
  });

  it("the settings panel shows its sections and closes on Escape", async () => {
    const page = await openDashboard(1320, 860);
    await page.getByRole("button", { name: "Settings" }).click();
    const drawer = page.getByRole("dialog", { name: "Settings" });
    await drawer.getByText("Custom Ping Targets").waitFor();
    expect(await drawer.getByRole("switch", { name: "Always on top" }).isChecked()).toBe(true);
    await matchPicture(page, "settings-1320x860");
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "hidden" });
    await page.close();
  });
});

// The native side's record when the system has no default route: its words are fixed English.
function noAdapterFixture(): FixedAnswers {
  const fixture = dashboardFixture();
  const metrics = fixture.metrics as Record<string, unknown>;
  metrics.networkInterface = {
    name: "Unknown Interface", description: "Unable to detect network adapter", interfaceType: "Unknown", localIp: "0.0.0.0", gatewayIp: "0.0.0.0",
  };
  return fixture;
}

describe("the header without a network adapter", () => {
  // On a narrow window the network line is one row that scrolls by itself and fades out over its
  // last 1.5rem: the words must show whole before that, with no scrolling.
  it("says so in each language, whole and in view at the head of the network line at 380 px", async () => {
    const page = await openDashboard(380, 560, { fixture: noAdapterFixture() });
    for (const { code } of LANGUAGES) {
      await page.evaluate((chosen) => {
        localStorage.setItem("vessa.lang", chosen);
        // As another window's change arrives.
        window.dispatchEvent(new StorageEvent("storage", { key: "vessa.lang" }));
      }, code);
      await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe(code);
      const text = dashboardTable(code).noAdapter;
      const line = page.locator(".dash-info-line");
      await line.locator("li", { hasText: text }).waitFor();
      await page.evaluate(() => document.fonts.ready);
      expect(await line.locator("li").first().textContent(), code).toBe(text);
      expect(await brokenWords(line), code).toEqual([]);
      const view = await line.evaluate((element) => {
        const words = document.createRange();
        words.selectNodeContents(element.querySelector("li span")!);
        const shown = words.getBoundingClientRect();
        const box = element.getBoundingClientRect();
        const fade = 1.5 * parseFloat(getComputedStyle(document.documentElement).fontSize);
        const rtl = getComputedStyle(element).direction === "rtl";
        return {
          scrolled: element.scrollLeft,
          inView: rtl ? shown.left >= box.left + fade && shown.right <= box.right : shown.left >= box.left && shown.right <= box.right - fade,
        };
      });
      expect(view, code).toEqual({ scrolled: 0, inView: true });
      expect(await page.evaluate(() => document.documentElement.scrollWidth), code).toBeLessThanOrEqual(380);
      expect(await page.locator("header").textContent(), code).not.toContain("Unable to detect");
    }
    await page.close();
  });
});

describe("floating windows on fixed data", () => {
  async function openWindow(label: string, width: number, height: number): Promise<Page> {
    const page = await built.browser().newPage();
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(installFixedNative, dashboardFixture(label));
    await page.addInitScript(() => localStorage.removeItem("vessa.lang"));
    await page.goto(built.url());
    await page.waitForSelector("#root > .root-frame");
    await page.evaluate(() => document.fonts.ready);
    expect(errors).toEqual([]);
    return page;
  }

  it("the widget shows the score, three readings and the jitter line", async () => {
    const page = await openWindow("widget", 280, 156);
    await expect.poll(() => page.locator(".score-block-value").textContent()).toBe("72");
    expect(await page.getByRole("group", { name: "Router" }).textContent()).toContain("3 ms");
    expect(await page.locator(".jitter-line").textContent()).toBe("Internet: jitter 2.4 ms · loss 0.0 %");
    expect(await page.getByRole("button", { name: "Pinned on top - click to unpin" }).getAttribute("aria-pressed")).toBe("true");
    await matchPicture(page, "widget-280x156");
    await page.close();
  });

  it("the overlay grows into its card when pointed at and sizes its window", async () => {
    const page = await openWindow("overlay", 300, 136);
    await expect.poll(() => page.locator(".overlay-score").textContent()).toBe("72");
    await page.mouse.move(10, 10);
    await page.getByRole("button", { name: "Hide overlay" }).waitFor();
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.command === "plugin:window|set_size").map((c) => `${c.args.width}x${c.args.height}`))
      .toEqual(["150x56", "300x136"]);
    await matchPicture(page, "overlay-300x136");
    await page.getByRole("button", { name: /^Target: / }).click();
    await page.getByRole("option", { name: "Router" }).click();
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.command === "update_overlay_settings").map((c) => (c.args.overlay as { targetId: string }).targetId))
      .toEqual(["gateway"]);
    await page.close();
  });

  it("the popover offers its actions and hides on Escape", async () => {
    const page = await openWindow("popover", 300, 230);
    await expect.poll(() => page.locator(".score-block-value").textContent()).toBe("72");
    await expect.poll(() => page.getByRole("button", { name: "Mini Widget" }).getAttribute("aria-pressed")).toBe("true");
    await matchPicture(page, "popover-300x230");
    await page.keyboard.press("Escape");
    await expect.poll(async () => (await calls(page)).some((c) => c.command === "plugin:window|hide")).toBe(true);
    await page.close();
  });
});
