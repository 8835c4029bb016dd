// Compares a screenshot with its stored picture. A missing picture is written (and the test
// fails, so that a new picture is looked at before it is kept); VESSA_UPDATE_PICTURES=1 rewrites
// them all. Small differences (antialiasing, a few pixels) are tolerated.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import type { Page } from "playwright-core";

const stored = join(dirname(fileURLToPath(import.meta.url)), "pictures");
const shots = process.env.VESSA_SCREENSHOTS;

// Share of pixels that may differ beyond the per-pixel threshold.
const TOLERATED_SHARE = 0.005;

export async function matchPicture(page: Page, name: string): Promise<{ differing: number; total: number }> {
  // A view that has just shown its last text may still be laying out the rest or waiting for a
  // face: the picture is taken once fonts are in and two frames have been drawn.
  await page.evaluate(() =>
    document.fonts.ready.then(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())))),
  );
  const taken = await page.screenshot({ animations: "disabled", caret: "hide" });
  if (shots) {
    mkdirSync(shots, { recursive: true });
    writeFileSync(join(shots, `${name}.png`), taken);
  }
  const path = join(stored, `${name}.png`);
  if (!existsSync(path) || process.env.VESSA_UPDATE_PICTURES === "1") {
    mkdirSync(stored, { recursive: true });
    writeFileSync(path, taken);
    if (process.env.VESSA_UPDATE_PICTURES !== "1") throw new Error(`no stored picture ${name}.png; wrote it, look at it and run again`);
    return { differing: 0, total: 1 };
  }
  const expected = PNG.sync.read(readFileSync(path));
  const actual = PNG.sync.read(taken);
  if (expected.width !== actual.width || expected.height !== actual.height) {
    throw new Error(`${name}: ${actual.width}×${actual.height}, stored ${expected.width}×${expected.height}`);
  }
  const total = expected.width * expected.height;
  const differing = pixelmatch(expected.data, actual.data, undefined, expected.width, expected.height, { threshold: 0.15 });
  if (differing > total * TOLERATED_SHARE) {
    if (shots) writeFileSync(join(shots, `${name}.actual.png`), taken);
    throw new Error(`${name}: ${differing} of ${total} pixels differ from the stored picture`);
  }
  return { differing, total };
}
