/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// "texts-de" for the German table files (src/i18n/dashboard/de.ts, diagnose/de.ts, tools/de.ts, ...).
function languageChunk(id: string): string | null {
  const found = /\/src\/i18n\/(?:dashboard|diagnose|tools|sibling|hold)\/([a-z]{2})\.ts$/.exec(id);
  return found && found[1] !== "en" ? `texts-${found[1]}` : null;
}

export default defineConfig({
  // Relative addresses: the same files are served from the app's own scheme and over loopback.
  base: "./",
  oxc: {
    jsx: { runtime: "automatic", importSource: "preact" },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    // Every asset stays a file of its own in the table.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rolldownOptions: {
      output: {
        codeSplitting: {
          // Each language other than English is one file of its own, its four tables together,
          // fetched when a window first shows it (src/i18n/language-loader.ts).
          // Only the table files themselves: what they share with the page (the counted-word
          // helpers) stays in the main script.
          groups: [{ name: languageChunk, includeDependenciesRecursively: false }],
        },
      },
    },
  },
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-support/all-languages.ts"],
    // The first test of a file compiles the page's modules, and some cases render a thousand
    // events one by one: a limit no busy machine reaches, which a test that hangs still meets.
    testTimeout: 120_000,
  },
});
