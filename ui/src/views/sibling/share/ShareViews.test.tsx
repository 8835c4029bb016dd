// Sharing as the user meets it: the prompt shows the native preview and sends only after "Send";
// the community view shows outside names as text and says when the build has no service.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { settle } from "../../../test-support/fake-native";
import { en as enHD } from "../../../i18n/sibling/en";
import { parseExplorer } from "../../../bridge/sibling";
import { resetShareState, shareQueue, setShareConsent } from "./share-queue";
import { SharePrompt } from "./SharePrompt";
import { ShareView, type CommunityApi } from "./ShareView";
import { ShareSwitch } from "./ShareSwitch";

let root: HTMLDivElement;
beforeEach(() => {
  localStorage.clear();
  resetShareState();
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
});

const button = (name: string) => [...root.querySelectorAll("button")].find((b) => b.textContent === name || b.getAttribute("aria-label") === name);

function api(overrides: Partial<CommunityApi> = {}) {
  const sent: unknown[] = [];
  const value: CommunityApi = {
    sharePreview: async (run) => ({ schema: 1, sites: [{ site: "a.example", verdict: "ip_blocked" }], from: run.id ?? null }),
    shareSend: async (report) => {
      sent.push(report);
      return { id: "1", host: "https://reports.example" };
    },
    explorer: async () => parseExplorer("{}"),
    connectionInfo: async () => ({ country: "de" }),
    networkContext: async () => ({ country: null }),
    ...overrides,
  };
  return { value, sent };
}

// The country lookup settles, then the aggregate loads.
const loaded = async () => {
  await act(settle);
  await act(settle);
};

const run = { id: "1700000000000", results: [{ site: "a.example", verdict: "ip_blocked" }] };

describe("share prompt", () => {
  it("shows the report as it will be sent, and sends it only after Send", async () => {
    const { value, sent } = api();
    act(() => render(<SharePrompt api={value} run={run} first texts={enHD} resultsPageUrl="https://maker.example/results" openUrl={() => undefined} onClose={() => undefined} />, root));
    expect(root.querySelector("h3")!.textContent).toBe("Share this result?");
    expect(button("Always send")).toBeUndefined();
    act(() => button("Send this result")!.click());
    await act(settle);
    expect(JSON.parse(root.querySelector("pre")!.textContent!)).toEqual({ schema: 1, sites: [{ site: "a.example", verdict: "ip_blocked" }], from: "1700000000000" });
    expect(sent).toEqual([]);
    act(() => button("Send")!.click());
    await act(settle);
    expect(sent).toHaveLength(1);
    expect(shareQueue()).toEqual([]);
    expect(root.textContent).toContain("Thank you for sharing.");
    expect(button("See the results of all users")).toBeDefined();
  });

  it("later prompts have no heading and three buttons; Always send turns sharing on after the preview", async () => {
    const { value, sent } = api();
    act(() => render(<SharePrompt api={value} run={run} first={false} texts={enHD} resultsPageUrl={null} openUrl={() => undefined} onClose={() => undefined} />, root));
    expect(root.querySelector("h3")).toBeNull();
    expect([...root.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Always send", "Only this result", "Not now"]);
    act(() => button("Always send")!.click());
    await act(settle);
    expect(localStorage.getItem("ks.autoShare")).toBeNull();
    act(() => button("Send")!.click());
    await act(settle);
    expect(localStorage.getItem("ks.autoShare")).toBe("1");
    expect(sent).toHaveLength(1);
  });

  it("says so when the build has no report service, and keeps the report queued", async () => {
    const { value } = api({ shareSend: () => Promise.reject(new Error("no report host")) });
    act(() => render(<SharePrompt api={value} run={run} first texts={enHD} resultsPageUrl={null} openUrl={() => undefined} onClose={() => undefined} />, root));
    act(() => button("Send this result")!.click());
    await act(settle);
    act(() => button("Send")!.click());
    await act(settle);
    expect(root.textContent).toContain(enHD.share.noService);
    expect(shareQueue()).toHaveLength(1);
  });
});

describe("community view", () => {
  const aggregate = JSON.stringify({
    minReports: 3,
    countries: [{ country: "DE", reports: 7, networks: 1, sites: 1 }, { country: "fr", reports: 1, networks: 1, sites: 1 }],
    groups: [{ country: "DE", asn: 64500, network: "<img src=x onerror=alert(1)>", site: "<b>site</b>", blocked: 3, reports: 7, verdicts: { ok: 3, ip_blocked: 3 } }],
  });

  it("loads the user's country, shows outside names as text, and offers the countries it saw", async () => {
    const asked: unknown[] = [];
    const { value } = api({ explorer: async (country) => (asked.push(country), parseExplorer(aggregate)) });
    act(() => render(<ShareView api={value} texts={enHD} language="en" verdictLabel={(v) => ({ ip_blocked: "IP blocked" })[v]} resultsPageUrl="https://maker.example/r" openUrl={() => undefined} />, root));
    await loaded();
    expect(asked).toEqual(["DE"]);
    expect(root.querySelector("img")).toBeNull();
    expect(root.querySelector("b")).toBeNull();
    expect(root.querySelector(".explorer-network-name")!.textContent).toBe("<img src=x onerror=alert(1)> AS64500");
    expect(root.querySelector(".explorer-site")!.textContent).toBe("<b>site</b>blocked 3 of 7 reportsIP blocked");
    expect(root.querySelector(".explorer-summary")!.textContent).toBe("7 reports · 1 network · 1 site");
    expect([...root.querySelectorAll("option")].map((o) => o.value)).toEqual(["FR", "DE"]);
    expect(root.textContent).toContain("at least 3 reports");
    expect(button("Open on maker.example")).toBeDefined();
  });

  it("offers All results while no country is known, and Retry after a failure", async () => {
    let fail = true;
    const { value } = api({
      connectionInfo: () => Promise.reject(new Error("offline")),
      networkContext: () => Promise.reject(new Error("offline")),
      explorer: async () => {
        if (fail) throw new Error("https://maker.example: timed out");
        return parseExplorer(aggregate);
      },
    });
    act(() => render(<ShareView api={value} texts={enHD} language="en" verdictLabel={() => undefined} resultsPageUrl="https://maker.example/r" openUrl={() => undefined} />, root));
    await loaded();
    expect(root.textContent).toContain("Could not reach maker.example.");
    fail = false;
    act(() => button("Retry")!.click());
    await loaded();
    expect([...root.querySelectorAll("option")].map((o) => o.value)).toEqual(["", "FR", "DE"]);
    expect(root.querySelector("h2")!.textContent).toBe("All results");
  });

  it("says the build has no service instead of naming a host it cannot reach", async () => {
    const { value } = api({ explorer: () => Promise.reject(new Error("no host")) });
    act(() => render(<ShareView api={value} texts={enHD} language="en" verdictLabel={() => undefined} resultsPageUrl={null} openUrl={() => undefined} />, root));
    await loaded();
    expect(root.textContent).toContain(enHD.share.noService);
    expect(button("Retry")).toBeUndefined();
  });

  it("with nothing to show, offers to turn sharing on through the consent dialog", async () => {
    const { value } = api();
    act(() => render(<ShareView api={value} texts={enHD} language="en" verdictLabel={() => undefined} resultsPageUrl={null} openUrl={() => undefined} />, root));
    await loaded();
    expect(root.textContent).toContain("Nobody has shared a result from here yet.");
    act(() => button("Share results automatically")!.click());
    const dialog = root.querySelector('[role="dialog"]')!;
    expect(dialog.querySelectorAll("li")).toHaveLength(4);
    act(() => button("Yes, share automatically")!.click());
    await loaded();
    expect(root.querySelector('[role="dialog"]')).toBeNull();
    expect(root.textContent).toContain("Automatic sharing is on. Thank you.");
  });
});

describe("sharing switch", () => {
  it("asks before turning on, and turning off empties the queue", () => {
    let asked = 0;
    localStorage.setItem("ks.shareQueue", JSON.stringify([{ n: 1 }]));
    act(() => render(<ShareSwitch texts={enHD} onAskConsent={() => asked++} />, root));
    const box = root.querySelector<HTMLInputElement>("input")!;
    act(() => box.click());
    expect(asked).toBe(1);
    expect(box.checked).toBe(false);
    act(() => setShareConsent(true));
    expect(box.checked).toBe(true);
    act(() => box.click());
    expect(localStorage.getItem("ks.autoShare")).toBe("0");
    expect(shareQueue()).toEqual([]);
  });
});
