import { afterEach, describe, expect, it } from "vitest";
import { parseExplorer, sibling, siblingPlatform } from "./sibling";
import { promoPick, promoPlatform } from "./promo";
import { setPlatform } from "./platform";
import { settle, useDesktop, useMode } from "../test-support/fake-native";

afterEach(() => setPlatform(undefined));

describe("sibling panel operations", () => {
  it.each([
    ['{"minReports":"5","countries":[{"code":"ir"}],"groups":[]}', { minReports: 5, countries: [{ code: "ir" }], groups: [] }],
    ['{"minReports":"many","extra":1}', { minReports: 0, countries: [], groups: [], extra: 1 }],
    ['{"minReports":null,"countries":{}}', { minReports: 0, countries: [], groups: [] }],
  ])("the explorer's answer %s reads as %j", (text, expected) => {
    expect(parseExplorer(text)).toEqual(expected);
  });

  it("map onto their commands with the commands' keys", async () => {
    const native = useDesktop();
    void sibling.holdTest("a.example");
    void sibling.checkConnectivity("ir");
    void sibling.saveRun({ id: "run-1", startedAt: 1, sites: [], results: [] });
    void sibling.explorer();
    await settle();
    expect(native.calls.map((call) => [call.command, call.args])).toEqual([
      ["hold_test", { input: { site: "a.example" } }],
      ["check_connectivity", { country: "ir", controls: null }],
      ["save_run", { id: "run-1", run: { id: "run-1", startedAt: 1, sites: [], results: [] } }],
      ["explorer_aggregate", { country: null }],
    ]);
  });

  it("replaces only internetCheck when it writes the settings back", async () => {
    const native = useDesktop();
    native.answers.set("get_settings", { theme: "x", internetCheck: { domestic: ["a.example"], international: [] } });
    native.answers.set("update_settings", null);
    await siblingPlatform.internetCheck.set({ domestic: [], international: ["b.example"] });
    expect(native.calls).toEqual([]);
    expect(native.commands()).toEqual(["get_settings", "update_settings"]);
    await expect(siblingPlatform.internetCheck.get()).resolves.toEqual({ domestic: ["a.example"], international: [] });
  });

  it("suggests save names with the product prefix and one filter for the extension", async () => {
    const native = useDesktop();
    const picked = siblingPlatform.pickSavePath("kestrelin-runs.json", "json");
    await settle();
    expect(native.call("plugin:dialog|save").args).toEqual({
      options: { defaultPath: "vessa-kestrelin-runs.json", filters: [{ name: "JSON", extensions: ["json"] }] },
    });
    native.call("plugin:dialog|save").resolve(null);
    await expect(picked).resolves.toBeNull();
  });
});

describe("promotion adapter", () => {
  it("fails with \"no engine\" outside the desktop app", async () => {
    useMode("browser");
    await expect(promoPick()).rejects.toThrow("no engine");
    await expect(promoPlatform.invoke("promo_pick")).rejects.toThrow("no engine");
  });
});
