// The status banners and the unsupported screen in Chromium, on statuses from the stand-in native
// side: which banner each status shows, what the action does (the download page, or the updater's
// check, download with progress, install and restart), failures, and the ping-mode banner's
// permission request, or its note that an administrator turned the permission off. Pictures at the
// window's size and its minimum size.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { brokenWords } from "./broken-words";
import { useBuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { matchPicture } from "./pictures";
import type { AppStatusView } from "../../src/views/dashboard/use-app-status";

const built = useBuiltPage();

type Status = AppStatusView & { adsEnabled: boolean };

const baseStatus: Status = {
  currentVersion: "0.9.98",
  latestVersion: "0.9.99",
  updateAvailable: true,
  unsupported: false,
  updateUrl: "https://vessa.example/download",
  noticeText: null,
  noticeUrl: null,
  adsEnabled: false,
  selfUpdate: true,
};

const UPDATE = { rid: 7, currentVersion: "0.9.98", version: "0.9.99", date: null, body: null, rawJson: {} };

// The updater's stand-in: the check answers `window.__updateRecord`; the download keeps its
// channel and waits until the test ends it with `__endInstall(error?)`.
function installUpdater() {
  const host = window as unknown as Record<string, unknown>;
  const answers = (host.__vessaAnswers ??= {}) as Record<string, (args: Record<string, unknown>) => unknown>;
  answers["plugin:updater|check"] = () => structuredClone(host.__updateRecord ?? null);
  answers["plugin:updater|download_and_install"] = (args) =>
    new Promise((resolve, reject) => {
      host.__installChannel = args.onEvent;
      host.__endInstall = (error?: string) => (error === undefined ? resolve(null) : reject(error));
    });
}

async function openWith(status: Status | null,
  options: { width?: number; height?: number; pingMode?: string; update?: unknown; language?: string } = {}): Promise<Page> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width: options.width ?? 1320, height: options.height ?? 860 });
  await page.emulateMedia({ reducedMotion: "reduce" });
  const fixture = dashboardFixture();
  fixture.answers.get_app_status = status;
  fixture.answers.get_ping_mode = options.pingMode ?? "icmp";
  await page.addInitScript(installFixedNative, fixture);
  await page.addInitScript(installUpdater);
  await page.addInitScript((update) => ((window as unknown as Record<string, unknown>).__updateRecord = update), options.update ?? null);
  await page.addInitScript((code) => (code ? localStorage.setItem("vessa.lang", code) : localStorage.removeItem("vessa.lang")), options.language ?? "");
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  expect(errors).toEqual([]);
  return page;
}

const calls = (page: Page, command: string) =>
  page.evaluate(
    (name) => (window as unknown as { __vessaCalls: { command: string; args: Record<string, unknown> }[] }).__vessaCalls.filter((c) => c.command === name),
    command,
  );

async function send(page: Page, message: unknown) {
  await page.evaluate((m) => {
    const host = window as unknown as Record<string, unknown>;
    const channels = host.__vessaChannels as Map<string, (message: unknown) => void>;
    channels.get(host.__installChannel as string)!(m);
  }, message);
}

const endInstall = (page: Page, error?: string) =>
  page.evaluate((e) => ((window as unknown as { __endInstall: (e?: string) => void }).__endInstall)(e ?? undefined), error ?? null);

describe("status banner pictures", () => {
  it.each([
    ["status-banners-1320x860", 1320, 860],
    ["status-banners-380x560", 380, 560],
  ])("%s: update, notice and ping-mode banners", async (name, width, height) => {
    const page = await openWith({ ...baseStatus, noticeText: "Scheduled maintenance tonight.", noticeUrl: "https://vessa.example/status" }, { width, height, pingMode: "tcp-fallback" });
    await page.getByText("Vessa 0.9.99 is available (you have 0.9.98).").waitFor();
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(width);
    await matchPicture(page, name);
    await page.close();
  });

  it.each([
    ["unsupported-1320x860", 1320, 860],
    ["unsupported-380x560", 380, 560],
  ])("%s: the unsupported screen", async (name, width, height) => {
    const page = await openWith({ ...baseStatus, unsupported: true, latestVersion: "1.2.0" }, { width, height });
    await page.getByRole("heading", { name: "This version of Vessa is no longer supported" }).waitFor();
    await matchPicture(page, name);
    // The keyboard cannot reach the dashboard behind the screen.
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press("Tab");
      expect(await page.evaluate(() => document.activeElement?.closest(".unsupported-screen") !== null)).toBe(true);
    }
    await page.close();
  });
});

describe("which banner a status shows", () => {
  it.each([
    ["update available", {}, ["Vessa 0.9.99 is available (you have 0.9.98).", "Update now"], []],
    ["self-update off with a download page", { selfUpdate: false }, ["Vessa 0.9.99 is available", "Get the update"], ["Update now"]],
    ["self-update off without a download page", { selfUpdate: false, updateUrl: null }, [], ["is available", "Get the update"]],
    ["unsupported without a latest version", { unsupported: true, latestVersion: null },
      ["This version of Vessa is no longer supported", "You have Vessa 0.9.98. Update to keep using Vessa.", "Update now"], ["is available", "the current version is"]],
    ["unsupported with a latest version", { unsupported: true, latestVersion: "1.2.0" },
      ["You have Vessa 0.9.98; the current version is 1.2.0. Update to keep using Vessa."], []],
    ["notice with a link", { updateAvailable: false, noticeText: "Read <b>this</b>", noticeUrl: "https://vessa.example/n" }, ["Read <b>this</b>", "More"], ["is available"]],
    ["notice without a link", { updateAvailable: false, noticeText: "Plain notice" }, ["Plain notice"], ["More"]],
    ["nothing", { updateAvailable: false }, [], ["is available", "More", "no longer supported"]],
  ] as [string, Partial<Status>, string[], string[]][])("%s", async (_name, change, shown, hidden) => {
    const page = await openWith({ ...baseStatus, ...change });
    for (const text of shown) await page.getByText(text, { exact: false }).first().waitFor();
    const body = (await page.locator("body").textContent()) ?? "";
    for (const text of hidden) expect(body).not.toContain(text);
    // Notice text is shown as text, never as markup.
    expect(await page.locator("b", { hasText: "this" }).count()).toBe(0);
    await page.close();
  });

  it("shows nothing before a status, and no ping-mode banner in ICMP mode", async () => {
    const page = await openWith(null);
    const body = (await page.locator("body").textContent()) ?? "";
    expect(body).not.toContain("is available");
    expect(body).not.toContain("ICMP socket permissions");
    await page.close();
  });

  it("opens the notice's page and the download page, and the update banner can be put off", async () => {
    const page = await openWith({ ...baseStatus, selfUpdate: false, noticeText: "Notice", noticeUrl: "https://vessa.example/n" });
    await page.getByRole("button", { name: "More" }).click();
    await page.getByRole("button", { name: "Get the update" }).click();
    await expect.poll(async () => (await calls(page, "plugin:opener|open_url")).map((c) => c.args.url)).toEqual([
      "https://vessa.example/n", "https://vessa.example/download",
    ]);
    expect(await calls(page, "plugin:updater|check")).toEqual([]);
    await page.getByRole("button", { name: "Later" }).click();
    await expect.poll(() => page.getByText("is available", { exact: false }).count()).toBe(0);
    expect(await page.getByText("Notice", { exact: true }).count()).toBe(1);
    await page.close();
  });
});

describe("self-update", () => {
  it("follows the download's progress to the install and the restart", async () => {
    const page = await openWith(baseStatus, { update: UPDATE });
    await page.getByRole("button", { name: "Update now" }).click();
    const action = page.locator(".status-banner-action");
    await expect.poll(() => action.textContent()).toBe("Downloading…");
    expect(await action.isDisabled()).toBe(true);
    expect(await page.getByRole("button", { name: "Later" }).count()).toBe(0);
    expect((await calls(page, "plugin:updater|download_and_install"))[0].args.rid).toBe(7);
    await send(page, { event: "Started", data: { contentLength: 4_000_000 } });
    for (const percent of [25, 50, 75, 100]) {
      await send(page, { event: "Progress", data: { chunkLength: 1_000_000 } });
      await expect.poll(() => action.textContent()).toBe(`Downloading ${percent}%`);
    }
    await send(page, { event: "Finished" });
    await expect.poll(() => action.textContent()).toBe("Installing…");
    expect(await calls(page, "plugin:process|restart")).toEqual([]);
    await endInstall(page);
    await expect.poll(async () => (await calls(page, "plugin:process|restart")).length).toBe(1);
    await page.close();
  });

  it("in a browser tab, the connection the restart ends is no failed update", async () => {
    const page = await openWith(baseStatus, { update: UPDATE });
    await page.evaluate(() => {
      const answers = (window as unknown as { __vessaAnswers: Record<string, () => unknown> }).__vessaAnswers;
      answers["plugin:process|restart"] = () => Promise.reject("Vessa is not connected");
    });
    await page.getByRole("button", { name: "Update now" }).click();
    await send(page, { event: "Finished" });
    await endInstall(page);
    await expect.poll(async () => (await calls(page, "plugin:process|restart")).length).toBe(1);
    expect(await page.locator(".status-banner-action").textContent()).toBe("Installing…");
    expect(await page.getByText("The update didn’t install", { exact: false }).count()).toBe(0);
    await page.close();
  });

  it("keeps Downloading… while no length was given", async () => {
    const page = await openWith({ ...baseStatus, unsupported: true }, { update: UPDATE });
    await page.getByRole("button", { name: "Update now" }).click();
    const action = page.locator(".unsupported-action");
    await expect.poll(() => action.textContent()).toBe("Downloading…");
    await send(page, { event: "Started", data: {} });
    await send(page, { event: "Progress", data: { chunkLength: 500_000 } });
    await send(page, { event: "Progress", data: { chunkLength: 500_000 } });
    expect(await action.textContent()).toBe("Downloading…");
    await send(page, { event: "Finished" });
    await expect.poll(() => action.textContent()).toBe("Installing…");
    await page.close();
  });

  it("opens the download page when the check finds nothing, and leaves the banner as it was", async () => {
    const page = await openWith(baseStatus, { update: null });
    await page.getByRole("button", { name: "Update now" }).click();
    await expect.poll(async () => (await calls(page, "plugin:opener|open_url")).map((c) => c.args.url)).toEqual(["https://vessa.example/download"]);
    expect(await page.getByRole("button", { name: "Update now" }).isEnabled()).toBe(true);
    expect(await calls(page, "plugin:updater|download_and_install")).toEqual([]);
    await page.close();
  });

  it("runs one update at a time: clicks during the check start nothing, and a new try clears the old failure", async () => {
    const page = await openWith(baseStatus, { update: UPDATE });
    // The check waits until the test answers it.
    await page.evaluate(() => {
      const host = window as unknown as Record<string, unknown>;
      (host.__vessaAnswers as Record<string, () => unknown>)["plugin:updater|check"] = () =>
        new Promise((resolve) => (host.__answerCheck = () => resolve(structuredClone(host.__updateRecord))));
    });
    const answerCheck = () => page.evaluate(() => (window as unknown as { __answerCheck: () => void }).__answerCheck());
    const action = page.locator(".status-banner-action");
    await action.click();
    await expect.poll(() => action.isDisabled()).toBe(true);
    await action.dispatchEvent("click");
    await answerCheck();
    await expect.poll(() => action.textContent()).toBe("Downloading…");
    await action.dispatchEvent("click");
    await endInstall(page, "the signature does not match");
    await page.getByText("The update didn’t install: the signature does not match").waitFor();
    expect(await calls(page, "plugin:updater|check")).toHaveLength(1);
    expect(await calls(page, "plugin:updater|download_and_install")).toHaveLength(1);
    // A new try: the old failure goes at once, while the check still waits.
    await action.click();
    await expect.poll(() => page.getByText("The update didn’t install", { exact: false }).count()).toBe(0);
    expect(await action.isDisabled()).toBe(true);
    await answerCheck();
    await expect.poll(async () => (await calls(page, "plugin:updater|download_and_install")).length).toBe(2);
    await page.close();
  });

  it("shows a failed update in the banner and on the unsupported screen, and tries again on a click", async () => {
    const refused = "refused the update: the signature does not match";
    const page = await openWith(baseStatus, { update: UPDATE });
    await page.getByRole("button", { name: "Update now" }).click();
    await expect.poll(async () => (await calls(page, "plugin:updater|download_and_install")).length).toBe(1);
    await endInstall(page, refused);
    await page.getByText(`The update didn’t install: ${refused}`).waitFor();
    await page.getByRole("button", { name: "Update now" }).click();
    await expect.poll(async () => (await calls(page, "plugin:updater|check")).length).toBe(2);
    await page.close();

    const screen = await openWith({ ...baseStatus, unsupported: true }, { update: UPDATE });
    await screen.getByRole("button", { name: "Update now" }).click();
    await expect.poll(async () => (await calls(screen, "plugin:updater|download_and_install")).length).toBe(1);
    await endInstall(screen, "the authentication prompt was dismissed; nothing was installed");
    await screen.getByText("The update didn’t install (the authentication prompt was dismissed; nothing was installed).").waitFor();
    await screen.getByRole("button", { name: "Download it instead" }).click();
    await expect.poll(async () => (await calls(screen, "plugin:opener|open_url")).map((c) => c.args.url)).toEqual(["https://vessa.example/download"]);
    await screen.close();
  });
});

describe("ping-mode banner", () => {
  it("asks for the permission, waits, and offers a new try after a refusal", async () => {
    const page = await openWith(null, { pingMode: "tcp-fallback" });
    await page.evaluate(() => {
      const host = window as unknown as Record<string, unknown>;
      (host.__vessaAnswers as Record<string, () => unknown>).relaunch_as_admin = () =>
        new Promise((_resolve, reject) => (host.__refuse = () => reject("cancelled")));
    });
    const banner = page.getByRole("button", { name: /Running without ICMP socket permissions/ });
    expect(await banner.getAttribute("title")).toContain("your system will ask");
    expect(await banner.textContent()).not.toContain("Windows");
    await banner.click();
    await expect.poll(() => banner.textContent()).toContain("Waiting for the password prompt…");
    expect(await banner.isDisabled()).toBe(true);
    await page.evaluate(() => (window as unknown as { __refuse: () => void }).__refuse());
    await expect.poll(() => banner.textContent()).toContain("Cancelled - click to try again");
    await banner.click();
    await expect.poll(async () => (await calls(page, "relaunch_as_admin")).length).toBe(2);
    await page.close();
  });

  it("says why the permission cannot be given, and offers no try that would meet the same refusal", async () => {
    const reason = "Vessa needs no extra rights on this system: net.ipv4.ping_group_range already lets your group send ICMP echoes without them. Restart Vessa to use them.";
    const page = await openWith(null, { pingMode: "tcp-fallback" });
    await page.evaluate((text) => {
      const host = window as unknown as Record<string, unknown>;
      (host.__vessaAnswers as Record<string, () => unknown>).relaunch_as_admin = () => Promise.reject(text);
    }, reason);
    await page.getByRole("button", { name: /Running without ICMP socket permissions/ }).click();
    const banner = page.locator(".ping-mode-banner");
    await banner.getByText(reason).waitFor();
    expect(await banner.textContent()).not.toContain("try again");
    expect(await page.getByRole("button", { name: /Running without ICMP socket permissions/ }).count()).toBe(0);
    expect(await calls(page, "relaunch_as_admin")).toHaveLength(1);
    await page.close();
  });

  // At the minimum window the pill goes under the text instead of squeezing it: German, with its
  // long words and its longer pill, stands at most a third taller than English, and no word is
  // broken inside (each piece of text between two break opportunities lies on one line).
  it("at 380 px keeps German within a third of the English height, with every word whole", async () => {
    const measure = async (language: string) => {
      const page = await openWith(null, { width: 380, height: 560, pingMode: "tcp-fallback", language });
      const banner = page.locator(".ping-mode-banner");
      await banner.waitFor();
      const box = (await banner.boundingBox())!;
      const found = { height: box.height, inside: box.x >= 0 && box.x + box.width <= 380, broken: await brokenWords(banner) };
      await page.close();
      return found;
    };
    const english = await measure("");
    const german = await measure("de");
    expect(english.broken).toEqual([]);
    expect(german.broken).toEqual([]);
    expect(english.inside && german.inside).toBe(true);
    expect(german.height).toBeLessThanOrEqual((4 / 3) * english.height);
  });

  // An administrator turned the permission off (the native side read a dpkg-statoverride entry for
  // the helper): the banner says so, inside the window, and neither offers nor sends a request.
  it.each([
    [380, 560],
    [1320, 860],
  ])("at %i px, says that an administrator turned the permission off and offers no request", async (width, height) => {
    const page = await openWith(null, { width, height, pingMode: "tcp-fallback-opted-out" });
    const banner = page.getByRole("status").filter({ hasText: "An administrator turned this permission off for Vessa on this computer." });
    await banner.waitFor();
    expect(await banner.textContent()).toContain("Running without ICMP socket permissions - latency is approximated via TCP connect timing.");
    const body = (await page.locator("body").textContent()) ?? "";
    for (const offer of ["Allow and restart", "Vessa can ask your system for the permission"]) expect(body).not.toContain(offer);
    expect(await banner.locator("button").count()).toBe(0);
    expect(await page.getByRole("button", { name: /ICMP/ }).count()).toBe(0);
    await banner.click();
    expect(await calls(page, "relaunch_as_admin")).toHaveLength(0);
    const box = await banner.boundingBox();
    expect(box).not.toBeNull();
    expect(box!.x).toBeGreaterThanOrEqual(0);
    expect(box!.x + box!.width).toBeLessThanOrEqual(await page.evaluate(() => document.documentElement.clientWidth));
    await page.close();
  });

  // The banner, its border included, stays inside the window, and nothing around it scrolls
  // sideways: at the minimum window and at the main window's size.
  it.each([
    [380, 560],
    [1320, 860],
  ])("at %i px, says in its own words that no password could be asked for, with the system's line as details", async (width, height) => {
    const line = "Error getting authority: Error initializing authority: Could not connect: No such file or directory";
    const page = await openWith(null, { width, height, pingMode: "tcp-fallback" });
    await page.evaluate((text) => {
      const host = window as unknown as Record<string, unknown>;
      (host.__vessaAnswers as Record<string, () => unknown>).relaunch_as_admin = () => Promise.reject(text);
    }, line);
    await page.getByRole("button", { name: /Running without ICMP socket permissions/ }).click();
    const banner = page.locator(".ping-mode-banner");
    const summary = banner.getByText("Your system could not ask for an administrator’s password, so Vessa did not get the permission.");
    await summary.waitFor();
    const details = banner.getByText(line, { exact: true });
    expect(await details.isVisible()).toBe(false);
    // The details open from the keyboard.
    await summary.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => details.isVisible()).toBe(true);
    expect(await details.getAttribute("dir")).toBe("ltr");
    const fit = await banner.evaluate((element: HTMLElement) => {
      const box = element.getBoundingClientRect();
      const overflowing: string[] = [];
      for (let node: HTMLElement | null = element; node; node = node.parentElement) {
        if (node.scrollWidth > node.clientWidth) overflowing.push(node.className || node.tagName);
      }
      return { left: box.left, right: box.right, window: document.documentElement.clientWidth, overflowing };
    });
    expect(fit.left).toBeGreaterThanOrEqual(0);
    expect(fit.right).toBeLessThanOrEqual(fit.window);
    expect(fit.overflowing).toEqual([]);
    await page.close();
  });
});
