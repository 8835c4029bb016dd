// The hold line and the "Test sites longer" card against stand-in commands.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle } from "../../../test-support/fake-native";
import type { HoldReport } from "../../../bridge/types";
import { holdOneResult, runHoldQueue, type HoldApi } from "./hold-runs";
import { HoldLine } from "./HoldLine";
import { HoldTestView, type HoldFormApi } from "./HoldTestView";
import type { CheckRun } from "../../../bridge/types";
import { savedRuns } from "../runs/saved-runs";

let root: HTMLDivElement;
beforeEach(() => {
  localStorage.clear();
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const report: HoldReport = {
  site: "cut.example",
  path: "/",
  address: "10.0.0.9",
  ms: 20_000,
  result: { code: "cut_after_bytes", resetLater: false, bytesBeforeCut: 16_000, msBeforeCut: 800, totalBytes: 16_000, controls: 2, controlsOk: 2 },
  connections: [{ index: 0, ok: true, tcpMs: 2, tlsMs: 8, openedMs: 10 }],
  exchanges: [{ conn: 0, phase: "burst", sent: true, sentMs: 10, firstByteMs: 30, lastByteMs: 800, doneMs: 20_000, bytes: 16_000, status: 200, end: "timeout" }],
  timeline: [[0, 8000], [100, 8000], [200, 0]],
};

describe("hold line", () => {
  it("shows the outcome closed, and opens to the explanation, chart and log", () => {
    act(() => render(<HoldLine language="en" runId="1" site="cut.example" report={report} canTest onTest={() => undefined} />, root));
    const head = root.querySelector<HTMLButtonElement>(".hold-head")!;
    expect(head.textContent).toBe("Cut after a few kilobytes");
    expect(head.getAttribute("aria-expanded")).toBe("false");
    expect(root.querySelector(".hold-box")!.classList.contains("hold-bad")).toBe(true);
    act(() => head.click());
    const body = root.querySelector(".hold-body")!;
    expect([...body.querySelectorAll("p")].map((p) => p.textContent)).toEqual([
      "The connection worked for 800 ms and carried 16 kB, then nothing more arrived.",
      "New connections work (2 of 2).",
      "This is a site that \"opens but hangs\": the page starts, then stops loading. A VPN usually helps.",
    ]);
    expect(body.querySelector("svg")!.getAttribute("aria-label")).toBe("Data received on the held connection, over time");
    expect(body.querySelectorAll("rect")).toHaveLength(3);
    expect(body.querySelector("pre")!.textContent!.split("\n")[0]).toBe("cut.example/  10.0.0.9  20000 ms");
  });

  it("offers the link without an outcome, a muted line for an error, and the comparison line", () => {
    let tests = 0;
    act(() => render(<HoldLine language="en" runId="1" site="a.example" canTest onTest={() => tests++} />, root));
    act(() => root.querySelector<HTMLButtonElement>(".hold-link")!.click());
    expect(tests).toBe(1);
    act(() => render(<HoldLine language="en" runId="1" site="a.example" canTest={false} onTest={() => undefined} />, root));
    expect(root.innerHTML).toBe("");
    act(() => render(<HoldLine language="en" runId="1" site="a.example" report={{ site: "a.example", error: "cooldown" }} compare={{ code: "cut_by_name", control: "cdn.example" }} canTest onTest={() => undefined} />, root));
    expect(root.querySelector(".hold-error")!.textContent).toMatch(/^This site was tested longer a few minutes ago/);
    const compare = root.querySelector(".hold-compare")!;
    expect(compare.textContent).toBe("On the same address cdn.example keeps working: the network cuts this site by its name.");
    expect(compare.classList.contains("tone-bad")).toBe(true);
  });

  it("starts one test for two quick presses, spins while it runs, then saves the run with its report", async () => {
    let calls = 0;
    let answer!: (value: HoldReport) => void;
    const saved: CheckRun[] = [];
    const api = {
      holdTest: (site: string) => {
        calls++;
        return new Promise<HoldReport>((resolve) => (answer = resolve)).then((value) => ({ ...value, site }));
      },
      holdCompare: () => Promise.reject(new Error("unused")),
      saveRun: async (run: object) => void saved.push(run as CheckRun),
      listRuns: async () => saved as never,
      sharePreview: () => Promise.reject(new Error("unused")),
      shareSend: () => Promise.reject(new Error("unused")),
    };
    const run: CheckRun = { id: "7", startedAt: 7, finishedAt: 8, sites: [{ site: "cut.example", category: "news" }], results: [{ site: "cut.example", verdict: "ok" }] };
    let shown = run;
    act(() => render(<HoldLine language="en" runId="7" site="cut.example" canTest onTest={() => undefined} />, root));
    const first = holdOneResult(api, run, "cut.example", () => shown, (next) => (shown = next));
    const second = holdOneResult(api, run, "cut.example", () => shown, (next) => (shown = next));
    await act(settle);
    expect(calls).toBe(1);
    expect(root.querySelector(".hold-running")!.textContent).toBe("Holding one connection open, up to a minute…");
    answer(report);
    await act(() => Promise.all([first, second]).then(() => undefined));
    expect(root.querySelector(".hold-running")).toBeNull();
    expect(shown.results[0].hold).toEqual(report.result);
    expect(shown.holds!["cut.example"].timeline).toEqual(report.timeline);
    expect(saved).toEqual([shown]);
    expect(savedRuns()).toEqual([shown]);
  });
});

describe("hold queue", () => {
  it("runs three at a time, drops a cooldown inside a normal run, and compares with a second name", async () => {
    let active = 0;
    let most = 0;
    const api: HoldApi = {
      holdTest: async (site) => {
        active++;
        most = Math.max(most, active);
        await new Promise((resolve) => setTimeout(resolve, 5));
        active--;
        if (site === "fail.example") throw new Error("failed");
        return site === "cool.example" ? { site, error: "cooldown" } : { site, result: { code: "hold_ok" } };
      },
      holdCompare: async (site, control) => ({ code: "cut_by_address", control, address: "10.0.0.1", siteTest: { site } }),
    };
    const sites = ["a.example", "b.example", "c.example", "cool.example", "fail.example"];
    const normal = await runHoldQueue(api, "1", sites, { keepCooldown: false });
    expect(most).toBe(3);
    expect(Object.keys(normal.holds).sort()).toEqual(["a.example", "b.example", "c.example"]);
    const holdOnly = await runHoldQueue(api, "2", sites, { keepCooldown: true });
    expect(holdOnly.holds["cool.example"]).toEqual({ site: "cool.example", error: "cooldown" });
    const compared = await runHoldQueue(api, "3", ["a.example"], { keepCooldown: true, control: "cdn.example" });
    expect(compared).toEqual({ holds: { "a.example": { site: "a.example" } }, compares: { "a.example": { code: "cut_by_address", control: "cdn.example", address: "10.0.0.1" } } });
  });
});

describe("test sites longer", () => {
  const api: HoldFormApi & { parsed: string[] } = {
    parsed: [],
    parseSites: async (text) => {
      api.parsed.push(text);
      return text.split("\n").filter((word) => word.includes("."));
    },
    normalizeSite: async (input) => (input.includes(".") ? input.trim().toLowerCase() : null),
  };

  function type(input: HTMLInputElement, value: string) {
    act(() => {
      input.value = value;
      input.dispatchEvent(new Event("input"));
    });
  }

  it("starts a hold-only run of the first six sites, with the second name when it is a site", async () => {
    const started: [string[], string | null][] = [];
    act(() => render(<HoldTestView language="en" api={api} busy={false} onStart={(sites, control) => started.push([sites, control])} />, root));
    const [sites, control] = [...root.querySelectorAll<HTMLInputElement>("input")];
    const start = root.querySelector<HTMLButtonElement>(".hold-start")!;
    expect(start.disabled).toBe(true);
    type(sites, "a.example, b.example;c.example d.example e.example f.example g.example");
    act(() => start.click());
    await act(settle);
    expect(api.parsed.at(-1)).toBe("a.example\nb.example\nc.example\nd.example\ne.example\nf.example\ng.example");
    expect(started).toEqual([[["a.example", "b.example", "c.example", "d.example", "e.example", "f.example"], null]]);
    type(control, "CDN.example ");
    act(() => start.click());
    await act(settle);
    expect(started[1]).toEqual([["a.example", "b.example", "c.example", "d.example", "e.example", "f.example"], "cdn.example"]);
  });

  it("refuses a second name that is not a site, and typing hides the error", async () => {
    const started: unknown[] = [];
    act(() => render(<HoldTestView language="en" api={api} busy={false} onStart={(...args) => started.push(args)} />, root));
    const [sites, control] = [...root.querySelectorAll<HTMLInputElement>("input")];
    type(sites, "a.example");
    type(control, "not a site");
    act(() => root.querySelector<HTMLButtonElement>(".hold-start")!.click());
    await act(settle);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe("That is not a site name.");
    expect(started).toEqual([]);
    type(control, "");
    expect(root.querySelector('[role="alert"]')).toBeNull();
  });

  it("does nothing while a run is going", async () => {
    const started: unknown[] = [];
    act(() => render(<HoldTestView language="en" api={api} busy onStart={(...args) => started.push(args)} />, root));
    type(root.querySelector<HTMLInputElement>("input")!, "a.example");
    expect(root.querySelector<HTMLButtonElement>(".hold-start")!.disabled).toBe(true);
    act(() => void root.querySelector("form")!.dispatchEvent(new Event("submit")));
    await act(settle);
    expect(started).toEqual([]);
  });
});
