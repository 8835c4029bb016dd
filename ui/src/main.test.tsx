import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { settle } from "./test-support/fake-native";

// The test document has no canvas drawing context, which the chart needs; page start is tested without it.
vi.mock("./charts/LatencyChart", () => ({ LatencyChart: () => null }));

type Host = { __VESSA__?: unknown; Native?: unknown };

async function startPage(host: Partial<Host>) {
  Object.assign(globalThis, host);
  vi.resetModules();
  await import("./main");
  await settle();
}

beforeEach(() => {
  document.documentElement.className = "";
  document.body.innerHTML = '<div id="root"></div>';
  localStorage.clear();
});

afterEach(() => {
  delete (globalThis as Host).__VESSA__;
  delete (globalThis as Host).Native;
});

function fakeBridge(label: string, invoked: string[]) {
  return {
    label,
    invoke: (command: string) => {
      invoked.push(command);
      return Promise.resolve(null);
    },
    listen: () => Promise.resolve(() => undefined),
    channel: () => "__CHANNEL__:1",
  };
}

// A wait that ends as soon as its check holds; long enough for a busy machine.
const settleLimit = { timeout: 30_000 };

describe("page start", () => {
  it.each([
    ["main", "dashboard", false],
    ["overlay", "overlay", true],
    ["widget", "widget", true],
    ["popover", "popover", true],
    ["game-server-ping", "game-server-ping", false],
    ["something-new", "dashboard", false],
  ])("window %s renders the %s root (overlay mode %s)", async (label, root, overlayMode) => {
    const invoked: string[] = [];
    await startPage({ __VESSA__: fakeBridge(label, invoked) });
    expect(document.querySelector("#root > .root-frame")?.getAttribute("data-root")).toBe(root);
    expect(document.documentElement.classList.contains("overlay-mode")).toBe(overlayMode);
    expect(document.documentElement.lang).toBe("en");
    expect(document.documentElement.dir).toBe("ltr");
    // Only the main window hands the tray its texts.
    if (label === "main") await vi.waitFor(() => expect(invoked).toContain("set_tray_texts"), settleLimit);
    else {
      // Effects run after paint: give them time before checking that nothing was sent.
      await new Promise((resolve) => setTimeout(resolve, 150));
      expect(invoked).not.toContain("set_tray_texts");
    }
    expect(document.querySelector("[data-notice]")).toBeNull();
  });

  it("without the native bridge it shows the dashboard with the browser notice, whatever the address says", async () => {
    window.history.replaceState(null, "", "/?label=widget#overlay");
    await startPage({});
    expect(document.querySelector(".root-frame")?.getAttribute("data-root")).toBe("dashboard");
    expect(document.documentElement.classList.contains("overlay-mode")).toBe(false);
    expect(document.querySelector("[data-notice]")?.textContent).toBe(
      "No live data in a plain browser - Vessa measures your network from its desktop app.",
    );
  });

  it("with only the Android host object it shows the Android notice", async () => {
    await startPage({ Native: { getNetworkInfo: () => null, getPublicIp: () => null, startPing() {}, stopPing() {} } });
    expect(document.querySelector("[data-notice]")?.getAttribute("data-notice")).toBe("android-shell");
  });

  it("follows a language stored as right to left", async () => {
    localStorage.setItem("vessa.lang", "ar");
    await startPage({});
    expect(document.documentElement.lang).toBe("ar");
    expect(document.documentElement.dir).toBe("rtl");
  });

  it("a language chosen in the main window sends the tray texts once more; other windows send none", async () => {
    const invoked: string[] = [];
    await startPage({ __VESSA__: fakeBridge("main", invoked) });
    await vi.waitFor(() => expect(invoked).toContain("set_tray_texts"), settleLimit);
    const { setLanguagePreference } = await import("./preferences");
    setLanguagePreference("de");
    await vi.waitFor(() => expect(invoked.filter((command) => command === "set_tray_texts")).toHaveLength(2), settleLimit);
    expect(document.documentElement.lang).toBe("de");
    expect(localStorage.getItem("vessa.lang")).toBe("de");
  });

  it("follows a language change made in another window", async () => {
    const invoked: string[] = [];
    await startPage({ __VESSA__: fakeBridge("widget", invoked) });
    expect(document.documentElement.lang).toBe("en");
    localStorage.setItem("vessa.lang", "fa");
    window.dispatchEvent(new StorageEvent("storage", { key: "vessa.lang" }));
    await vi.waitFor(() => expect(document.documentElement.dir).toBe("rtl"), settleLimit);
    expect(document.documentElement.lang).toBe("fa");
    expect(invoked).not.toContain("set_tray_texts");
  });
});
