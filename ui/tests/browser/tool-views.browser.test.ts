// The expert tools' views against the real program inside the lab (tests/ui/tool_views_lab_test.cpp
// builds the lab and runs this file in its client namespace). Needs VESSA_BIN and VESSA_TOOL_LAB=1.
import { describe, expect, it } from "vitest";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { dashboardTable } from "../../src/i18n/dashboard-texts";
import type { LanguageCode } from "../../src/i18n/languages";
import { toolsText } from "../../src/i18n/tools-texts";
import { recordCalls } from "./call-recorder";
import { useLiveProgram } from "./program";

const program = process.env.VESSA_BIN;
const shots = process.env.VESSA_SCREENSHOTS;

describe.skipIf(!program || process.env.VESSA_TOOL_LAB !== "1")("the expert tools in the lab", () => {
  const live = useLiveProgram(program!);

  async function openTool(
    tab: string,
    { width = 1320, height = 860, language = "en" as LanguageCode } = {},
  ): Promise<{ page: Page; tool: Locator }> {
    const table = dashboardTable(language);
    const page = await live.browser().newPage();
    // A step that cannot happen fails in seconds, not at the test's time limit.
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.addInitScript(recordCalls);
    await page.addInitScript((lang: string) => {
      localStorage.setItem("vessa.expert", "1");
      localStorage.setItem("vessa.lang", lang);
    }, language);
    await page.goto(live.running().urlFor("main"));
    await page.waitForSelector("#root > .root-frame");
    await page.locator(`button.header-button[title='${table.toolsTitle}']`).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("tab", { name: tab, exact: true }).click();
    return { page, tool: dialog.getByRole("tabpanel") };
  }

  async function screenshot(page: Page, name: string) {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    await page.screenshot({ path: join(shots, `${name}.png`), animations: "disabled", caret: "hide" });
  }

  // Nothing in the page scrolls sideways: neither the document nor the tool's own area.
  async function expectNoSidewaysScroll(page: Page, tool: Locator) {
    const widths = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
    expect(widths.scroll).toBeLessThanOrEqual(widths.client);
    const area = await tool.evaluate((element) => {
      let box: HTMLElement | null = element as HTMLElement;
      const overflowing: string[] = [];
      for (const child of element.querySelectorAll<HTMLElement>("*")) {
        if (child.closest(".tv-table-box")) continue;
        const rect = child.getBoundingClientRect();
        const outer = (box as HTMLElement).getBoundingClientRect();
        if (rect.width > 0 && (rect.right > outer.right + 1 || rect.left < outer.left - 1)) overflowing.push(child.className || child.tagName);
      }
      box = null;
      return { scroll: element.scrollWidth, client: element.clientWidth, overflowing: overflowing.slice(0, 5) };
    });
    expect(area.overflowing).toEqual([]);
    expect(area.scroll).toBeLessThanOrEqual(area.client + 1);
  }

  const injected = (page: Page) => page.evaluate(() => (window as unknown as { __injected?: number }).__injected);

  it("DNS inspector: a query, a record holding markup shown as text, and a comparison that catches the odd resolver", async () => {
    const { page, tool } = await openTool("Inspector");
    const name = tool.getByRole("textbox", { name: "Domain" });
    await name.fill("shop.example");
    await name.press("Enter");
    await expect.poll(() => tool.textContent()).toContain("104.16.132.229");
    expect(await tool.textContent()).toContain("shop.example A @1.1.1.1 · UDP");
    expect(await tool.textContent()).toContain("NOERROR");

    await name.fill("https://note.example/path");
    await tool.getByRole("button", { name: "TXT", exact: true }).click();
    await tool.getByRole("button", { name: "TCP", exact: true }).click();
    await tool.getByRole("button", { name: "Send query" }).click();
    await expect.poll(() => tool.textContent()).toContain("<img src=x onerror=window.__injected=1>");
    expect(await tool.textContent()).toContain("note.example TXT @1.1.1.1 · TCP");
    expect(await injected(page)).toBeUndefined();

    await tool.getByRole("button", { name: "A", exact: true }).click();
    await name.fill("shop.example");
    await tool.getByRole("button", { name: "Compare servers" }).click();
    await expect.poll(() => tool.textContent()).toContain("Differs");
    expect(await tool.textContent()).toContain("An answer is 10.0.0.1");
    expect(await tool.textContent()).toContain("Private or reserved address");
    await screenshot(page, "tool-dns-inspector");

    // A blank custom server stops a query before anything is sent.
    await tool.getByRole("combobox", { name: "Server" }).selectOption("custom");
    await tool.getByRole("button", { name: "Send query" }).click();
    expect(await tool.getByRole("alert").textContent()).toBe("UDP, TCP and DoT need the server's IP address");
    await page.close();
  });

  it("TLS certificate: a valid chain, an expired certificate", async () => {
    const { page, tool } = await openTool("TLS certificate");
    const host = tool.getByRole("textbox", { name: "Host or host:port" });
    await host.fill("site.example");
    await host.press("Enter");
    await expect.poll(() => tool.textContent()).toContain("Certificate chain");
    const text = await tool.textContent();
    expect(text).toMatch(/The certificate is valid/);
    expect(text).toContain("www.site.example");
    expect(text).toContain("203.0.113.10:443");
    await screenshot(page, "tool-tls");
    await host.fill("expired.example:443");
    await tool.getByRole("button", { name: "Inspect" }).click();
    await expect.poll(() => tool.textContent()).toContain("The certificate has expired.");
    await page.close();
  });

  it("clock check: the three built-in servers, one of them refusing", async () => {
    const { page, tool } = await openTool("Clock check (NTP)");
    await tool.getByRole("button", { name: "Check the clock" }).click();
    await expect.poll(() => tool.textContent()).toContain("The server refused the request (RATE)");
    const text = await tool.textContent();
    expect(text).toContain("The clock is right");
    expect(text).toContain("time.cloudflare.com");
    expect(text).toContain("1.1.1.1");
    await screenshot(page, "tool-ntp");
    await page.close();
  });

  it("HTTP timing: a redirect to https, each step with its phases, a header shown as text", async () => {
    const { page, tool } = await openTool("HTTP timing");
    const address = tool.getByRole("textbox", { name: "Address" });
    await address.fill("http://site.example/");
    await address.press("Enter");
    await expect.poll(() => tool.textContent()).toContain("Step 2");
    const text = await tool.textContent();
    expect(text).toContain("Redirects to");
    expect(text).toContain("https://site.example/");
    expect(text).toContain("lab<script>");
    expect(text).toContain("TLS handshake");
    await screenshot(page, "tool-http");
    await page.close();
  });

  it("Whois: bad input is caught on this computer; an address gets its registry record as text", async () => {
    const { page, tool } = await openTool("Whois / RDAP");
    const input = tool.getByRole("textbox", { name: "Domain, IP address or AS number" });
    await input.fill("not a thing at all");
    await input.press("Enter");
    await expect.poll(() => tool.textContent()).toContain("Enter a domain, an IP address or an AS number such as AS13335");
    await input.fill("193.0.6.139");
    await tool.getByRole("button", { name: "Look up" }).click();
    await expect.poll(() => tool.textContent()).toContain("<b>RIPE-NCC</b>");
    expect(await tool.textContent()).toContain("193.0.0.0 - 193.0.7.255");
    await screenshot(page, "tool-whois");
    await page.close();
  });

  it("Public IP, NAT and IPv6: the lab's addresses, an open NAT and working IPv6", async () => {
    const { page, tool } = await openTool("Public IP, NAT and IPv6");
    await tool.getByRole("button", { name: "Run the test" }).click();
    await expect.poll(() => tool.textContent()).toContain("IPv6 works");
    const text = await tool.textContent();
    expect(text).toContain("203.0.113.7 (DE)");
    expect(text).toContain("Open (cone) NAT");
    await screenshot(page, "tool-nat");
    await page.close();
  });

  it.each([
    ["dnsTabInspector", "en"],
    ["moreTls", "en"],
    ["moreHttp", "ar"],
    ["moreNtp", "ar"],
  ] as const)("%s at the smallest window (%s) has no sideways scrolling and keeps fields left to right", async (key, language) => {
    const tab = toolsText(key, {}, language);
    const { page, tool } = await openTool(tab, { width: 380, height: 560, language });
    if (language === "ar") expect(await page.evaluate(() => document.documentElement.dir)).toBe("rtl");
    const field = tool.getByRole("textbox").first();
    expect(await field.evaluate((element) => getComputedStyle(element).direction)).toBe("ltr");
    if (key === "moreHttp") {
      await field.fill("http://site.example/");
      await field.press("Enter");
      await expect.poll(() => tool.textContent()).toContain(toolsText("httpStep", { n: 2 }, language));
    }
    await expectNoSidewaysScroll(page, tool);
    await screenshot(page, `tool-${key}-${language}-380`);
    await page.close();
  });

  it("the tools are reachable by keyboard with a visible focus ring", async () => {
    const { page, tool } = await openTool("Inspector");
    await tool.getByRole("textbox", { name: "Domain" }).focus();
    await page.keyboard.press("Tab");
    const focused = page.locator(":focus");
    expect(await focused.textContent()).toBe("A");
    const outline = await focused.evaluate((element) => getComputedStyle(element).outlineStyle);
    expect(outline).not.toBe("none");
    await page.close();
  });
});
