// For browser tests of the built page on fixed data: serves ui/dist and starts Chromium before
// the file's tests, and stops both after them.
import { afterAll, beforeAll } from "vitest";
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext } from "playwright-core";
import { launchChromium } from "./chromium";
import { serveDist } from "./static-server";

const dist = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "dist");

export interface BuiltPage {
  browser(): BrowserContext;
  url(): string;
}

export function useBuiltPage(): BuiltPage {
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;
  let server: Awaited<ReturnType<typeof serveDist>>;
  beforeAll(async () => {
    if (!existsSync(join(dist, "index.html"))) throw new Error("ui/dist is missing: run `npm run build` first");
    server = await serveDist(dist);
    ({ browser, close: closeBrowser } = await launchChromium());
  });
  afterAll(async () => {
    await closeBrowser?.();
    await server?.close();
  });
  return { browser: () => browser, url: () => server.url };
}
