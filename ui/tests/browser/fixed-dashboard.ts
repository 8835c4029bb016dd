// Opens the dashboard on the stand-in native side with the tools' fixed answers, at a given
// window size, language and expert setting, once its score and fonts are in.
import type { Page } from "playwright-core";
import type { BuiltPage } from "./built-page";
import { dashboardFixture, installFixedNative } from "./fixed-native";
import { installToolAnswers } from "./tool-answers";

export interface FixedDashboardOptions {
  language?: string;
  expert?: boolean;
  // A browser that blocks pop-ups: window.open answers null.
  noTabs?: boolean;
  // Runs in the page after the fixed answers are installed (more answers of its own).
  init?: () => void;
}

// The page and the script errors it reported while opening.
export async function openFixedDashboard(built: BuiltPage, width: number, height: number,
  options: FixedDashboardOptions = {}): Promise<{ page: Page; errors: string[] }> {
  const page = await built.browser().newPage();
  const errors: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.setViewportSize({ width, height });
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(installFixedNative, dashboardFixture());
  await page.addInitScript(installToolAnswers);
  if (options.init) await page.addInitScript(options.init);
  await page.addInitScript(({ code, expert, noTabs }) => {
    if (code) localStorage.setItem("vessa.lang", code);
    else localStorage.removeItem("vessa.lang");
    localStorage.setItem("vessa.expert", expert ? "1" : "0");
    if (noTabs) window.open = () => null;
  }, { code: options.language ?? "", expert: options.expert ?? false, noTabs: options.noTabs ?? false });
  await page.goto(built.url());
  await page.getByText("72", { exact: true }).waitFor();
  await page.evaluate(() => document.fonts.ready);
  return { page, errors };
}
