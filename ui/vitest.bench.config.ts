// The browser benchmark (bench/*.bench.ts): the built page on the live program in headless
// Chromium. Run after `npm run build`, inside the test namespace, with VESSA_BIN set.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "node",
    include: ["bench/**/*.bench.ts"],
    testTimeout: 300_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
