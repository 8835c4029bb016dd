import { describe, expect, it } from "vitest";
import type { AppSettings } from "../../bridge/types";
import { groupsOffered, newCustomTarget, settingsToSave, targetSlug, toggleGroup, uniqueTargetId } from "./settings-model";

describe("new target ids", () => {
  it.each([
    ["Home Server", "home-server"],
    ["Ärger!", "rger"],
    ["  --NAS  box-- ", "nas-box"],
    ["A__B", "a-b"],
    ["!!!", "target-1700000000000"],
    ["日本", "target-1700000000000"],
  ])("%j gives %s", (name, slug) => {
    expect(targetSlug(name, 1_700_000_000_000)).toBe(slug);
  });

  it.each([
    ["Home Server", [], "home-server"],
    ["Home Server", ["home-server"], "home-server-2"],
    ["Home Server", ["home-server", "home-server-2"], "home-server-3"],
    ["WAN", [], "wan-2"],
    ["Gateway", [], "gateway-2"],
    ["Cloudflare", ["cloudflare", "google"], "cloudflare-2"],
  ])("%s beside %j becomes %s", (name, taken, id) => {
    expect(uniqueTargetId(name, taken, 1)).toBe(id);
  });

  it("trims name and host, keeps the group as typed, and refuses blanks", () => {
    expect(newCustomTarget({ name: "  Home Server ", host: " 192.168.1.10 ", group: " Lab", probeMethod: "tcp" }, [])).toEqual({
      ok: true,
      target: { id: "home-server", label: "Home Server", host: "192.168.1.10", custom: true, group: " Lab", probeMethod: "tcp" },
    });
    expect(newCustomTarget({ name: "x", host: "   ", group: "", probeMethod: "auto" }, [])).toEqual({ ok: false });
    expect(newCustomTarget({ name: "", host: "h", group: "", probeMethod: "auto" }, [])).toEqual({ ok: false });
  });
});

describe("groups", () => {
  it("lists built-in groups, then service and custom groups, once each", () => {
    const groups = groupsOffered(
      [{ id: "a", label: "A", group: "Games" }, { id: "b", label: "B", group: "General" }],
      [{ id: "c", label: "C", group: "Lab" }, { id: "d", label: "D", group: "General" }],
    );
    expect(groups).toEqual(["Public DNS", "Games", "Social Networks", "Streaming Platforms", "Cloud Providers", "General", "Lab"]);
  });

  it("a click hides a shown group (added last) and shows a hidden one", () => {
    expect(toggleGroup(["Games", "Lab"], "Public DNS")).toEqual(["Games", "Lab", "Public DNS"]);
    expect(toggleGroup(["Games", "Lab"], "Games")).toEqual(["Lab"]);
  });
});

describe("saving", () => {
  const base: AppSettings = {
    customTargets: [],
    speedTestBytes: 25_000_000,
    hiddenGroups: [],
    overlay: { enabled: false, opacity: 0.85, targetId: "wan" },
    widget: { enabled: false, pinned: true, launchAsWidget: false, opacity: 0.92 },
    scoreCriteria: { mode: "standard", custom: { pingGoodMs: 150, pingBadMs: 300, jitterGoodMs: 30, lossGoodPct: 2 } },
    internetCheck: null,
  };

  it("keeps changes made elsewhere since the panel opened and writes only what the user changed", () => {
    const working: AppSettings = structuredClone(base);
    working.hiddenGroups = ["Games"];
    working.widget.pinned = true;
    const current: AppSettings = structuredClone(base);
    current.widget = { ...current.widget, enabled: true, pinned: false, x: 40, y: 50 };
    current.overlay = { ...current.overlay, targetId: "gateway" };
    current.speedTestBytes = 90_000_000;
    const saved = settingsToSave(current, base, working, new Set(["hiddenGroups"]));
    expect(saved).toEqual({ ...current, hiddenGroups: ["Games"] });
  });

  it("carries unknown fields of the current settings through", () => {
    const current = { ...structuredClone(base), futureField: { a: 1 } } as AppSettings;
    const working = structuredClone(base);
    working.customTargets = [{ id: "nas", label: "NAS", host: "10.0.0.2", custom: true, group: "Lab", probeMethod: "auto" }];
    const saved = settingsToSave(current, base, working, new Set(["customTargets"]));
    expect(saved.futureField).toEqual({ a: 1 });
    expect(saved.customTargets).toEqual(working.customTargets);
    expect(saved.customTargets).not.toBe(working.customTargets);
  });

  it("applies list edits as additions and removals on top of the current lists", () => {
    const nas = { id: "nas", label: "NAS", host: "10.0.0.2", custom: true, group: "Lab", probeMethod: "auto" };
    const tv = { id: "tv", label: "TV", host: "10.0.0.3", custom: true, group: "Lab", probeMethod: "auto" };
    const game = { id: "game__cs2__eu", label: "EU", host: "10.0.0.4", custom: true, group: "Games", probeMethod: "icmp" };
    const opened = { ...structuredClone(base), customTargets: [nas], hiddenGroups: ["Games"] };
    const working = { ...structuredClone(opened), customTargets: [tv], hiddenGroups: ["Games", "Lab"] };
    const current = { ...structuredClone(opened), customTargets: [nas, game], hiddenGroups: ["Games", "Cloud Providers"] };
    const saved = settingsToSave(current, opened, working, new Set(["customTargets", "hiddenGroups"]));
    expect(saved.customTargets.map((t) => t.id)).toEqual(["game__cs2__eu", "tv"]);
    expect(saved.hiddenGroups).toEqual(["Games", "Cloud Providers", "Lab"]);
  });
});
