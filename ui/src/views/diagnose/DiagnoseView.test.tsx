// The diagnose view against a recording native side: the run with its progress, one run however
// often the view is opened, the result as text, the report on the clipboard and the AI chooser.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { setExpertMode } from "../../preferences";
import { settle, useMode } from "../../test-support/fake-native";
import { useMountedRoot } from "../../test-support/mounted-root";
import { DiagnoseView } from "./DiagnoseView";
import { createDiagnosisSession, nativeDiagnosis, type DiagnosisSession } from "./diagnosis-session";
import { cutLineReport, healthyReport, largestReport } from "./fixtures";
import { REDACTION_NOTE } from "./redact";

const mounted = useMountedRoot();
let session: DiagnosisSession;
let written: string[];
let closed: number;

beforeEach(() => {
  session = createDiagnosisSession(nativeDiagnosis);
  written = [];
  closed = 0;
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: async (text: string) => { written.push(text); } },
  });
});

afterEach(() => {
  setExpertMode(false);
});

function show(open: boolean, openSibling?: () => void) {
  act(() => render(
    <DiagnoseView open={open} close={() => { closed += 1; }} targetId="wan" session={session} openSibling={openSibling} />,
    mounted.root(),
  ));
}

const root = () => mounted.root();
const native = () => mounted.native();
const button = (name: string) =>
  [...root().querySelectorAll("button")].find((b) => b.textContent?.includes(name) || b.getAttribute("aria-label") === name)!;
const statuses = () => [...root().querySelectorAll(".diag-progress-list li")].map((li) => li.getAttribute("data-status"));

// The report is drawn in stages, a task each: the verdict and its first cards, then the rest.
async function finishWith(report: unknown) {
  native().call("run_diagnostics").resolve(report);
  for (let task = 0; task < 3; task++) await act(settle);
}

describe("diagnose view", () => {
  it("listens before it asks, fills in the checks as they finish and then shows the verdict", async () => {
    show(true);
    await act(settle);
    expect(native().log.slice(0, 2)).toEqual(["listen:vessa:diagnose-progress", "invoke:run_diagnostics"]);
    expect(native().call("run_diagnostics").args).toEqual({ targetId: "wan" });
    expect(statuses()).toEqual(Array(10).fill("pending"));
    expect(button("Run again").disabled).toBe(true);
    act(() => {
      native().emit("vessa:diagnose-progress", { event: "started", check: "link" });
      native().emit("vessa:diagnose-progress", { event: "finished", outcome: { id: "link", status: "done", reason: null } });
      native().emit("vessa:diagnose-progress", { event: "started", check: "router" });
      native().emit("vessa:diagnose-progress", { event: "finished", outcome: { id: "router", status: "unavailable", reason: "no_router" } });
      native().emit("vessa:diagnose-progress", { event: "started", check: "internet" });
    });
    expect(statuses()).toEqual(["done", "unavailable", "running", ...Array(7).fill("pending")]);
    expect(root().textContent).not.toContain("There is no router");
    await finishWith(cutLineReport());
    expect(native().listenerCount("vessa:diagnose-progress")).toBe(0);
    expect(root().querySelector(".diag-verdict")!.textContent).toBe("You are on the network, but there is no internet");
    const cards = [...root().querySelectorAll(".diag-card")];
    expect(cards.map((card) => card.querySelector(".diag-card-title")!.textContent)).toEqual([
      "The route stops", "Names that don't exist get an answer", "Some well-known sites can't be reached"]);
    expect(cards[0].textContent).toContain("The last device that answered is hop 3 (198.51.100.1), in your provider's network.");
    expect([...cards[0].querySelectorAll("ol li")].map((li) => li.textContent)).toHaveLength(3);
    expect(button("Checked and fine (2)").getAttribute("aria-expanded")).toBe("false");
    expect(root().textContent).not.toContain("Details");
    expect(button("Run again").disabled).toBe(false);
  });

  it("closed and opened again during a run shows that run and its progress: one native call", async () => {
    show(true);
    await act(settle);
    act(() => native().emit("vessa:diagnose-progress", { event: "finished", outcome: { id: "link", status: "done", reason: null } }));
    show(false);
    act(() => native().emit("vessa:diagnose-progress", { event: "finished", outcome: { id: "router", status: "done", reason: null } }));
    show(true);
    await act(settle);
    expect(native().commands().filter((command) => command === "run_diagnostics")).toHaveLength(1);
    expect(statuses().slice(0, 3)).toEqual(["done", "done", "pending"]);
    await finishWith(healthyReport());
    expect(root().querySelector(".diag-verdict")!.textContent).toBe("Your internet works well");
    // Once it has ended, opening again starts a new run.
    show(false);
    show(true);
    await act(settle);
    expect(native().commands().filter((command) => command === "run_diagnostics")).toHaveLength(2);
    expect(statuses()).toEqual(Array(10).fill("pending"));
  });

  it("a failing run shows its text in the bad tone, and Run again starts afresh", async () => {
    show(true);
    await act(settle);
    native().call("run_diagnostics").reject({ code: "internal", detail: "<b>boom</b>" });
    await act(settle);
    const error = root().querySelector(".diag-error")!;
    expect(error.textContent).toBe("Something went wrong (<b>boom</b>).");
    expect(error.querySelector("b")).toBeNull();
    act(() => button("Run again").click());
    await act(settle);
    expect(native().commands().filter((command) => command === "run_diagnostics")).toHaveLength(2);
  });

  it("outside the desktop app the view says it isn't available here", async () => {
    useMode("browser");
    show(true);
    await act(settle);
    expect(root().querySelector(".diag-error")!.textContent).toBe("This isn't available on this platform yet.");
  });

  it("texts from the network render as text", async () => {
    show(true);
    await act(settle);
    const report = healthyReport();
    report.findings.unshift({ severity: "problem", what: { kind: "target_unreachable", label: "<img src=x onerror=alert(1)>" }, causes: [], steps: [], goto: null });
    await finishWith(report);
    expect(root().querySelector("img")).toBeNull();
    expect(root().textContent).toContain("<img src=x onerror=alert(1)> can't be reached");
  });

  it("expert mode adds the details: connection rows without empty values, pings, route and checks", async () => {
    setExpertMode(true);
    show(true);
    await act(settle);
    const report = cutLineReport();
    report.network = { ...report.network, dnsServers: [], linkSpeedMbps: 0, wifi: null };
    await finishWith(report);
    const labels = [...root().querySelectorAll(".diag-rows dt")].map((dt) => dt.textContent);
    expect(labels).toEqual(["Connection", "Local IP", "Router address", "Public IP", "Provider", "Country", "DNS answer time", "Public DNS answer time"]);
    expect(root().querySelector(".diag-rows dd")!.textContent).toBe("Wi-Fi · wlan0");
    const pings = [...root().querySelectorAll(".diag-ping tr")].map((tr) => tr.textContent);
    expect(pings).toEqual(["Router3.2 ms0.5 ms jitter0.0% lost", "InternetNot measured", "SteamNot measured"]);
    const hops = [...root().querySelectorAll(".diag-route tbody tr")].map((tr) => tr.textContent);
    expect(hops[3]).toBe("4No reply—Unknown");
    expect(root().textContent).toContain("Packet size- Not available on this platform");
  });

  it("a large report shows its verdict and first cards at once and the rest in later tasks", async () => {
    setExpertMode(true);
    show(true);
    await act(settle);
    native().call("run_diagnostics").resolve(largestReport());
    const cards = () => root().querySelectorAll(".diag-card").length;
    const seen: [number, boolean][] = [];
    for (let task = 0; task < 4; task++) {
      await act(settle);
      seen.push([cards(), root().querySelector(".diag-route") !== null]);
    }
    // 18 findings need attention; the 6 fine ones stay folded.
    expect(seen).toEqual([[6, false], [18, false], [18, true], [18, true]]);
    expect(root().querySelector(".diag-verdict")).not.toBeNull();
  });

  it("Copy report puts the redacted report on the clipboard and says so for two seconds", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      show(true);
      await act(async () => { await vi.advanceTimersByTimeAsync(1); });
      native().call("run_diagnostics").resolve(cutLineReport());
      await act(async () => { await vi.advanceTimersByTimeAsync(1); });
      await act(async () => { button("Copy report").click(); await vi.advanceTimersByTimeAsync(1); });
      expect(written).toHaveLength(1);
      expect(written[0].startsWith(`${REDACTION_NOTE}\nVessa diagnosis report - Created `)).toBe(true);
      expect(written[0]).not.toContain("203.0.113.7");
      expect(written[0]).not.toContain("203-0-113-7");
      expect(button("Report copied")).toBeDefined();
      await act(async () => { await vi.advanceTimersByTimeAsync(2000); });
      expect(button("Copy report")).toBeDefined();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a clipboard that refuses leaves Copy report as it is and opens no chooser", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: () => Promise.reject(new Error("denied")) } });
    show(true);
    await act(settle);
    await finishWith(cutLineReport());
    await act(async () => { button("Copy report").click(); await settle(); });
    await act(async () => { button("Ask your AI").click(); await settle(); });
    expect(button("Copy report")).toBeDefined();
    expect(root().querySelector(".diag-chooser")).toBeNull();
  });

  it("Ask your AI copies the request and report, and a service opens through the opener", async () => {
    show(true);
    await act(settle);
    await finishWith(healthyReport());
    await act(async () => { button("Ask your AI").click(); await settle(); });
    expect(written[0].startsWith("I ran a network diagnosis on my computer")).toBe(true);
    expect(written[0]).toContain("Reply in this language: en.\n\n---\nNote: personal data");
    expect(root().querySelector(".diag-chooser")!.textContent).toContain("Open your AI chat (the text is already copied):");
    native().answers.set("plugin:opener|open_url", null);
    await act(async () => { button("ChatGPT").click(); await settle(); });
    const opened = native().log.filter((entry) => entry === "invoke:plugin:opener|open_url");
    expect(opened).toHaveLength(1);
    expect(written).toHaveLength(2);
    expect(root().querySelector(".diag-chooser")!.textContent).toContain("Opened. If the chat is empty, paste with Ctrl+V.");
    // The chooser outlives closing the view and a new run.
    show(false);
    show(true);
    await act(settle);
    expect(root().querySelector(".diag-chooser")).not.toBeNull();
    act(() => button("Just copy").click());
    expect(root().querySelector(".diag-chooser")).toBeNull();
  });

  it("the sibling button stays disabled without a callback; with one it closes the view and opens the panel", async () => {
    show(true);
    await act(settle);
    await finishWith(cutLineReport());
    const disabled = button("Open Kestrelin");
    expect(disabled.disabled).toBe(true);
    expect(disabled.title).not.toBe("");
    const opened: number[] = [];
    show(true, () => opened.push(closed));
    act(() => button("Open Kestrelin").click());
    expect(opened).toEqual([1]);
  });

  it("Escape and a click beside the dialog leave it open; focus stays inside and returns to the opener", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    show(true);
    await act(settle);
    const dialog = root().querySelector<HTMLElement>("[role=dialog]")!;
    expect(dialog.contains(document.activeElement)).toBe(true);
    act(() => {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      root().querySelector<HTMLElement>(".diag-backdrop")!.click();
    });
    expect(closed).toBe(0);
    show(false);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});
