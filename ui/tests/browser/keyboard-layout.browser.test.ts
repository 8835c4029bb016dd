// The interface by keyboard and at the smallest window, in Chromium on fixed data: focus stays
// inside each dialog and drawer and goes back to its opener, every control shows where the focus
// is, no view scrolls sideways at 380 × 560 and the key columns of wide tables stay in view, and
// in a browser tab the buttons of native windows open tabs.
import { describe, expect, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { useBuiltPage } from "./built-page";
import { openFixedDashboard } from "./fixed-dashboard";
import { matchPicture } from "./pictures";

const built = useBuiltPage();

// Incidents whose names wrap inside a narrow table.
function installLongIncidents(): void {
  const host = window as unknown as { __vessaAnswers: Record<string, unknown> };
  host.__vessaAnswers.get_incidents = () => [
    { timestampMs: Date.UTC(2026, 11, 12, 5, 9, 15), targetId: "facebook", targetLabel: "Facebook", kind: "packetLoss", detail: { kind: "timeout" } },
    { timestampMs: Date.UTC(2026, 11, 12, 5, 10, 0), targetId: "cloudflare", targetLabel: "Cloudflare DNS", kind: "highJitter", detail: { kind: "jitterSpike", value: 41.25 } },
  ];
}

async function openDashboard(width: number, height: number, options: { expert?: boolean; noTabs?: boolean } = {}): Promise<Page> {
  const { page, errors } = await openFixedDashboard(built, width, height, { ...options, init: installLongIncidents });
  expect(errors).toEqual([]);
  return page;
}

const activeInside = (dialog: Locator) =>
  dialog.evaluate((element) => element.contains(document.activeElement) && document.activeElement !== element);

// The controls Tab reaches inside an element.
const tabbableCount = (dialog: Locator) =>
  dialog.evaluate((root) => Array.from(root.querySelectorAll<HTMLElement>("a[href], button, input, select, textarea, [tabindex]"))
    .filter((element) => element.tabIndex >= 0 && !(element as HTMLButtonElement).disabled && element.getClientRects().length > 0).length);

interface DialogCase {
  name: string;
  expert?: boolean;
  noTabs?: boolean;
  opener: (page: Page) => Locator;
  dialog: string;
}

const dialogs: DialogCase[] = [
  { name: "the tools dialog", opener: (page) => page.locator("button.header-button[title='Advanced network tools']"), dialog: "Advanced Tools" },
  { name: "the expert tools dialog", expert: true, opener: (page) => page.locator("button.header-button[title='Advanced network tools']"), dialog: "Advanced Tools" },
  { name: "the settings drawer", opener: (page) => page.getByRole("button", { name: "Settings" }), dialog: "Settings" },
  { name: "the incident log", opener: (page) => page.getByRole("button", { name: "Incident Log" }), dialog: "Incident Log" },
  { name: "the all-targets sheet", opener: (page) => page.getByRole("button", { name: "View all" }), dialog: "All Targets" },
  // Where no tab can be opened, Game Ping opens its view in the page.
  { name: "the game-server dialog", noTabs: true, opener: (page) => page.getByRole("button", { name: "Game Ping" }), dialog: "Game Server Ping" },
];

describe("dialogs and drawers by keyboard", () => {
  it.each(dialogs)("$name keeps Tab and Shift+Tab inside and gives focus back on Escape", async (item) => {
    const page = await openDashboard(1320, 860, { expert: item.expert, noTabs: item.noTabs });
    const opener = item.opener(page);
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: item.dialog });
    await dialog.waitFor();
    const count = await tabbableCount(dialog);
    expect(count).toBeGreaterThan(0);
    for (const key of ["Tab", "Shift+Tab"]) {
      // Round the whole cycle and a little more: every stop is inside.
      for (let i = 0; i < count + 3; i++) {
        await page.keyboard.press(key);
        expect(await activeInside(dialog), `${key} #${i + 1} of ${count}`).toBe(true);
      }
    }
    // A click on the page behind is pulled back in at the next Tab.
    await page.evaluate(() => (document.querySelector(".dash-header select") as HTMLElement).focus());
    await page.keyboard.press("Tab");
    expect(await activeInside(dialog)).toBe(true);
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    expect(await opener.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.close();
  });
});

// Walks Tab through `scope` (the page, or a dialog) and returns every control whose focused look
// does not differ from its unfocused one, and the roles reached.
async function unmarkedStops(page: Page, scope: Locator | null, presses: number): Promise<{ unmarked: string[]; roles: string[] }> {
  const look = () => page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return null;
    const name = `${element.tagName.toLowerCase()}[${element.getAttribute("role") ?? (element as HTMLInputElement).type ?? ""}] ${element.getAttribute("aria-label") ?? element.textContent?.trim().slice(0, 30) ?? ""}`;
    // What can be seen of the focus: an outline that is drawn, a shadow, the border's colour.
    const seen = () => {
      const style = getComputedStyle(element);
      const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0 ? `${style.outlineWidth} ${style.outlineColor}` : "none";
      // A border's colour shows only when the border has a width.
      const border = parseFloat(style.borderTopWidth) > 0 ? style.borderTopColor : "none";
      return [outline, style.boxShadow, border].join("|");
    };
    const focused = seen();
    // The same element without focus.
    element.blur();
    const unfocused = seen();
    return { name, role: element.getAttribute("role") ?? element.tagName.toLowerCase(), marked: focused !== unfocused };
  });
  const unmarked: string[] = [];
  const roles: string[] = [];
  let previous: string | null = null;
  for (let i = 0; i < presses; i++) {
    // Focus is given back before each press so that Tab goes on from where it was.
    if (previous !== null) await page.evaluate((id) => (document.querySelector(`[data-walk="${id}"]`) as HTMLElement | null)?.focus(), previous);
    await page.keyboard.press("Tab");
    const id = String(i);
    await page.evaluate((mark) => (document.activeElement as HTMLElement | null)?.setAttribute("data-walk", mark), id);
    if (scope && !(await scope.evaluate((element) => element.contains(document.activeElement)))) break;
    const result = await look();
    if (!result) break;
    roles.push(result.role);
    if (!result.marked) unmarked.push(result.name);
    previous = id;
  }
  return { unmarked, roles };
}

describe("focus rings", () => {
  it("every control of the dashboard shows where the focus is", async () => {
    const page = await openDashboard(1320, 860);
    const walk = await unmarkedStops(page, null, 30);
    expect(walk.unmarked).toEqual([]);
    expect(walk.roles).toEqual(expect.arrayContaining(["select", "button", "radio"]));
    await page.close();
  });

  it("every control of the settings drawer, switches included, shows where the focus is", async () => {
    const page = await openDashboard(1320, 860);
    await page.getByRole("button", { name: "Settings" }).click();
    const drawer = page.getByRole("dialog", { name: "Settings" });
    await drawer.waitFor();
    const walk = await unmarkedStops(page, drawer, 60);
    expect(walk.unmarked).toEqual([]);
    expect(walk.roles).toContain("switch");
    await page.close();
  });

  it("every control of the expert ping tool, check boxes included, shows where the focus is", async () => {
    const page = await openDashboard(1320, 860, { expert: true });
    await page.locator("button.header-button[title='Advanced network tools']").click();
    const panel = page.getByRole("tabpanel", { name: "Ping" });
    await panel.waitFor();
    await panel.locator("button[aria-expanded]").click();
    await panel.getByRole("checkbox").waitFor();
    await page.getByRole("tab", { name: "Ping" }).focus();
    const walk = await unmarkedStops(page, page.getByRole("dialog", { name: "Advanced Tools" }), 25);
    expect(walk.unmarked).toEqual([]);
    expect(walk.roles).toContain("input");
    await page.close();
  });
});

const noPageScroll = (page: Page) => page.evaluate(() => ({
  page: document.documentElement.scrollWidth,
  body: document.body.scrollWidth,
}));

// Whether an element's box lies within the visible part of its scrolling box.
const shownWithin = (element: Locator, box: Locator) => Promise.all([element.boundingBox(), box.boundingBox()]).then(([inner, outer]) =>
  inner !== null && outer !== null && inner.x >= outer.x - 1 && inner.x + inner.width <= outer.x + outer.width + 1);

describe("at 380 × 560", () => {
  it("the dashboard has a short header and no sideways scroll", async () => {
    const page = await openDashboard(380, 560);
    expect((await noPageScroll(page)).page).toBeLessThanOrEqual(380);
    const header = await page.locator(".dash-header").boundingBox();
    expect(header!.height).toBeLessThan(130);
    // Every button of the header stays on the screen.
    for (const button of await page.locator(".dash-header button, .dash-header select").all()) {
      const box = await button.boundingBox();
      expect(box!.x + box!.width).toBeLessThanOrEqual(380);
    }
    await page.close();
  });

  it("the drawers and the all-targets sheet do not scroll sideways and names are not split", async () => {
    const page = await openDashboard(380, 560);
    for (const [button, dialog] of [["Incident Log", "Incident Log"], ["Settings", "Settings"], ["View all", "All Targets"]]) {
      await page.getByRole("button", { name: button }).click();
      const shown = page.getByRole("dialog", { name: dialog });
      await shown.waitFor();
      expect(await noPageScroll(page), dialog).toEqual({ page: 380, body: 380 });
      if (dialog === "Incident Log") {
        await shown.getByRole("cell", { name: "Facebook" }).waitFor();
        // No word of a cell is split over two lines.
        const split = await shown.evaluate((root) => {
          const broken: string[] = [];
          for (const cell of root.querySelectorAll("td")) {
            const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
              const text = node.textContent ?? "";
              for (const match of text.matchAll(/\S+/g)) {
                const range = document.createRange();
                range.setStart(node, match.index!);
                range.setEnd(node, match.index! + match[0].length);
                const tops = new Set(Array.from(range.getClientRects()).map((rect) => Math.round(rect.top)));
                if (tops.size > 1) broken.push(match[0]);
              }
            }
          }
          return broken;
        });
        expect(split).toEqual([]);
        await matchPicture(page, "incident-log-380x560");
      }
      await page.keyboard.press("Escape");
      await shown.waitFor({ state: "hidden" });
    }
    await page.close();
  });

  it("the tool tabs show that more exist and every tool's view stays within the window", async () => {
    const page = await openDashboard(380, 560, { expert: true });
    await page.locator("button.header-button[title='Advanced network tools']").click();
    const strip = page.getByRole("tablist");
    await expect.poll(() => strip.getAttribute("data-more-end")).toBe("1");
    expect(await strip.getAttribute("data-more-start")).toBeNull();
    const names = await page.getByRole("tab").allTextContents();
    expect(names.length).toBe(19);
    for (const name of names) {
      await page.getByRole("tab", { name, exact: true }).click();
      await page.getByRole("tabpanel", { name, exact: true }).waitFor();
      // The chosen tab is scrolled into view.
      expect(await shownWithin(page.getByRole("tab", { name, exact: true }), strip), name).toBe(true);
      const layout = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        area: document.querySelector(".tools-area")!.scrollWidth - document.querySelector(".tools-area")!.clientWidth,
      }));
      expect(layout, name).toEqual({ page: 380, area: 0 });
    }
    await expect.poll(() => strip.getAttribute("data-more-start")).toBe("1");
    await page.close();
  });

  it("the path-loss table keeps hop, host and loss in view and scrolls the times inside", async () => {
    const page = await openDashboard(380, 560, { expert: true });
    await page.locator("button.header-button[title='Advanced network tools']").click();
    await page.getByRole("tab", { name: "MTR" }).click();
    const panel = page.getByRole("tabpanel", { name: "MTR" });
    await panel.getByRole("textbox", { name: "Host" }).fill("example.net");
    await panel.getByRole("button", { name: "Start continuous trace" }).click();
    await panel.locator("tbody tr").nth(4).waitFor();
    const box = panel.locator(".mtr-table-box");
    await box.scrollIntoViewIfNeeded();
    for (const column of ["Hop", "Host", "Loss"]) {
      expect(await shownWithin(panel.getByRole("columnheader", { name: column, exact: true }), box), column).toBe(true);
    }
    // A host name keeps a readable width: "router.lan" sits on one line.
    const name = await panel.locator(".mtr-name").first().boundingBox();
    expect(name!.height).toBeLessThan(24);
    // Scrolled to its end, the table still shows hop and host, and now the last column too.
    await box.evaluate((element) => element.scrollTo({ left: element.scrollWidth }));
    for (const column of ["Hop", "Host", "StDev"]) {
      expect(await shownWithin(panel.getByRole("columnheader", { name: column, exact: true }), box), column).toBe(true);
    }
    expect((await noPageScroll(page)).page).toBe(380);
    await page.close();
  });

  it("the process list keeps the name and the end button in view", async () => {
    const page = await openDashboard(380, 560);
    await page.locator("button.header-button[title='Advanced network tools']").click();
    await page.getByRole("tab", { name: "System" }).click();
    const panel = page.getByRole("tabpanel", { name: "System" });
    await panel.getByText("chromium").waitFor();
    const box = panel.locator(".system-table-box");
    await box.scrollIntoViewIfNeeded();
    expect(await shownWithin(panel.getByRole("columnheader", { name: "Process" }), box)).toBe(true);
    expect(await shownWithin(panel.getByRole("button", { name: "End task: chromium (2310)" }), box)).toBe(true);
    await page.close();
  });
});

describe("in a browser tab of the program without a display", () => {
  it("Game Ping and Mini open their views in tabs of their own, with the page's token", async () => {
    const page = await openDashboard(1320, 860);
    await page.evaluate(() => history.replaceState(null, "", "/?token=t0k"));
    for (const [button, label] of [["Game Ping", "game-server-ping"], ["Mini", "widget"]]) {
      const opened = page.context().waitForEvent("page");
      await page.getByRole("button", { name: button }).click();
      const tab = await opened;
      await tab.waitForURL(/label=/);
      expect(new URL(tab.url()).search).toBe(`?label=${label}&token=t0k`);
      await tab.close();
    }
    const calls = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls.map((call) => call.command));
    expect(calls).toEqual(expect.arrayContaining(["open_game_server_ping_window", "enter_widget_mode"]));
    await page.close();
  });

  it("says why when the browser refuses the tab", async () => {
    const page = await openDashboard(1320, 860, { noTabs: true });
    await page.getByRole("button", { name: "Mini" }).click();
    const notice = page.locator("[data-notice='tab-refused']");
    expect(await notice.textContent()).toContain("Allow pop-ups for this page");
    const calls = await page.evaluate(() => (window as unknown as { __vessaCalls: { command: string }[] }).__vessaCalls.map((call) => call.command));
    expect(calls).not.toContain("enter_widget_mode");
    await page.close();
  });
});
