// Builds the panel views' harness page (tests/browser/harness) into a folder of its own and serves
// it, with Chromium, for the tests of one file.
import { afterAll, beforeAll } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { BrowserContext } from "playwright-core";
import { launchChromium } from "./chromium";
import { serveDist } from "./static-server";

const harness = join(dirname(fileURLToPath(import.meta.url)), "harness");

export function useHarnessPage(): { browser(): BrowserContext; url(): string } {
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;
  let server: Awaited<ReturnType<typeof serveDist>>;
  let out: string;
  beforeAll(async () => {
    out = mkdtempSync(join(tmpdir(), "vessa-harness-"));
    await build({
      root: harness,
      base: "./",
      configFile: false,
      logLevel: "warn",
      oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
      build: { outDir: out, emptyOutDir: true, target: "es2022", assetsInlineLimit: 0 },
    } as never);
    server = await serveDist(out);
    ({ browser, close: closeBrowser } = await launchChromium());
  }, 120_000);
  afterAll(async () => {
    await closeBrowser?.();
    await server?.close();
    rmSync(out, { recursive: true, force: true });
  });
  return { browser: () => browser, url: () => server.url };
}
