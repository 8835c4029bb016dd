import { describe, expect, it } from "vitest";
import { rootViewFor, usesOverlayMode } from "./roots";

describe("window label to root view", () => {
  it.each([
    ["overlay", "overlay", true],
    ["widget", "widget", true],
    ["popover", "popover", true],
    ["game-server-ping", "game-server-ping", false],
    ["main", "dashboard", false],
    ["anything-else", "dashboard", false],
    ["", "dashboard", false],
    ["Widget", "dashboard", false],
  ] as const)("label %j shows %s (overlay mode %s)", (label, root, overlayMode) => {
    expect(rootViewFor(label)).toBe(root);
    expect(usesOverlayMode(rootViewFor(label))).toBe(overlayMode);
  });
});
