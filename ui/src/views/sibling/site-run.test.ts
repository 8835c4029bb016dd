import { afterEach, describe, expect, it, vi } from "vitest";
import { setPlatform } from "../../bridge/platform";
import { useDesktop } from "../../test-support/fake-native";
import type { CheckRun, SiteReport } from "../../bridge/types";
import { SiteRunner, type RunApi } from "./site-run";

// A native side whose site checks answer when the test says so.
function nativeSide(overrides: Partial<RunApi> = {}) {
  const pending = new Map<string, (report: SiteReport) => void>();
  const calls: string[] = [];
  const api: RunApi = {
    checkSite: (site) => {
      calls.push(site);
      if (site.startsWith("fail")) return Promise.reject(new Error("no"));
      return new Promise((resolve) => pending.set(site, resolve));
    },
    networkContext: async () => ({ country: "IR", asn: 1, asOrganization: "x" }),
    checkConnectivity: vi.fn(async (country: string) => ({ country, scope: "full" })),
    dnsInterception: async () => ({ verdict: "clean" }),
    saveRun: vi.fn(async () => null),
    customControls: async () => ({ domestic: ["d.example"], international: [] }),
    ...overrides,
  };
  const answer = (site: string, verdict = "ok") => {
    pending.get(site)!({ site, verdict });
    pending.delete(site);
  };
  return { api, calls, pending, answer };
}

const entries = (names: string[]) => names.map((site) => ({ site, category: "custom" }));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => setPlatform(undefined));

describe("a run of site checks", () => {
  it("checks four sites at a time; Stop lets those finish and checks no other", async () => {
    // The run records the version the program says it is.
    useDesktop();
    const native = nativeSide();
    const runner = new SiteRunner(native.api, () => 1_700_000_000_000);
    const finished = vi.fn();
    runner.onFinished(finished);
    const done = runner.start(entries(["s1", "s2", "s3", "s4", "s5", "s6"]), { listId: "IR", listName: "Iran" });
    await settle();
    expect(native.calls).toEqual(["s1", "s2", "s3", "s4"]);
    expect([...runner.get().checking]).toEqual(["s1", "s2", "s3", "s4"]);
    runner.stop();
    for (const site of ["s3", "s1", "s4", "s2"]) native.answer(site);
    await done;
    expect(native.calls).toEqual(["s1", "s2", "s3", "s4"]);
    const run = runner.get().run!;
    expect(run.results.map((result) => result.site)).toEqual(["s3", "s1", "s4", "s2"]);
    expect(run).toMatchObject({ id: "1700000000000", app: "vessa", appVersion: "0.9.98", country: "IR", listName: "Iran", finishedAt: 1_700_000_000_000 });
    expect(run.network).toMatchObject({ country: "IR" });
    expect(native.api.checkConnectivity).toHaveBeenCalledWith("IR", { domestic: ["d.example"], international: [] });
    // Two sites were never checked: the saved record says the run was stopped.
    expect(run.stopped).toBe(true);
    expect(native.api.saveRun).toHaveBeenCalledWith(run);
    expect(finished).toHaveBeenCalledWith(run);
    expect(runner.get().busy).toBe(false);
  });

  it("is not marked stopped when Stop comes after the last site was taken", async () => {
    const native = nativeSide();
    const runner = new SiteRunner(native.api);
    const done = runner.start(entries(["s1", "s2"]), { listId: "general", listName: "General" });
    await settle();
    runner.stop();
    native.answer("s1");
    native.answer("s2");
    await done;
    expect(runner.get().run).not.toHaveProperty("stopped");
  });

  it("keeps no result for a failed check, and a failed context leaves its parts empty", async () => {
    const native = nativeSide({
      networkContext: () => Promise.reject(new Error("offline")),
      dnsInterception: () => Promise.reject(new Error("offline")),
      customControls: () => Promise.reject(new Error("no settings")),
      saveRun: () => Promise.reject(new Error("disk full")),
    });
    const runner = new SiteRunner(native.api);
    const done = runner.start(entries(["fail.example", "ok.example"]), { listId: "mine", listName: "My list" });
    await settle();
    native.answer("ok.example", "tls_blocked");
    await done;
    const run: CheckRun = runner.get().run!;
    expect(run.results).toEqual([{ site: "ok.example", verdict: "tls_blocked" }]);
    expect(run.country).toBe("OTHER");
    expect(run.network).toBeNull();
    expect(run.dns).toBeNull();
    expect(native.api.checkConnectivity).toHaveBeenCalledWith("", null);
    expect(runner.get().busy).toBe(false);
  });

  it("starts nothing while a run goes or without sites, and attaches the hold results at the end", async () => {
    const native = nativeSide();
    const runner = new SiteRunner(native.api);
    await runner.start([], { listId: "general", listName: "General" });
    expect(runner.get().run).toBeNull();
    runner.setHoldStep(async (run, changed) => {
      run.holds = { "s1": { site: "s1", result: { code: "cut_after_time" } } };
      changed();
    });
    const done = runner.start(entries(["s1"]), { listId: "general", listName: "General" });
    await runner.start(entries(["other"]), { listId: "general", listName: "General" });
    await settle();
    native.answer("s1");
    await done;
    expect(native.calls).toEqual(["s1"]);
    expect(runner.get().run!.results[0].hold).toEqual({ code: "cut_after_time" });
  });
});
