// Browser tests: the built page (ui/dist) in headless Chromium, driven by playwright-core.
// Run after `npm run build`; VESSA_BIN=path/to/vessa adds the tests against the real program.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.browser.test.ts"],
    // The tests name texts of every language; the page fetches them only on demand.
    setupFiles: ["src/test-support/all-languages.ts"],
    // Backstops against a hang only: a case takes seconds alone and several times that on a loaded
    // machine; what a case waits for has a poll or a wait of its own.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
    // A poll waits for the program or the page to catch up: a backstop as long as a page step's
    // (PAGE_WAIT_MS in tests/browser/chromium.ts). A poll only runs this long when it is about to
    // fail anyway; on a crowded machine a save or a stream has taken past twenty seconds.
    expect: { poll: { timeout: 120_000 } },
  },
});
