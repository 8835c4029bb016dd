// The tools view's frame: which views exist when, what stays alive while hidden, the selection
// across closing and expert-mode changes, and how the view closes.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { useEffect } from "preact/hooks";
import { act } from "preact/test-utils";
import { setPlatform } from "../../bridge/platform";
import { setExpertMode } from "../../preferences";
import { useDesktop } from "../../test-support/fake-native";
import { TOOL_VIEWS } from "./registry";
import { TOOLS, type ToolId } from "./tool-list";
import { ToolsView } from "./ToolsView";

let root: HTMLDivElement;
let live: Set<ToolId>;
let closed = 0;
const saved = { ...TOOL_VIEWS };

function probe(id: ToolId) {
  return function Probe({ active }: { active: boolean }) {
    useEffect(() => {
      live.add(id);
      return () => live.delete(id);
    }, []);
    return <span data-probe={id} data-active={active ? "1" : "0"} />;
  };
}

function show(open: boolean) {
  act(() => render(<ToolsView open={open} close={() => closed++} />, root));
}

const tabs = () => [...root.querySelectorAll<HTMLButtonElement>('[role="tab"]')].map((tab) => tab.dataset.tool);
const selected = () => root.querySelector<HTMLButtonElement>('[role="tab"][aria-selected="true"]')?.dataset.tool;
const pick = (id: ToolId) => act(() => {
  root.querySelector<HTMLButtonElement>(`[role="tab"][data-tool="${id}"]`)!.click();
});
const expert = (on: boolean) => act(() => setExpertMode(on));

beforeEach(() => {
  useDesktop("main");
  for (const tool of TOOLS) TOOL_VIEWS[tool.id] = probe(tool.id);
  live = new Set();
  closed = 0;
  setExpertMode(false);
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  for (const tool of TOOLS) delete TOOL_VIEWS[tool.id];
  Object.assign(TOOL_VIEWS, saved);
  setExpertMode(false);
  setPlatform(undefined);
});

describe("the tools view", () => {
  it("creates the basic tools' views at opening, hidden ones too, and removes every view at closing", () => {
    show(true);
    expect(tabs()).toEqual(["ping", "system", "history"]);
    expect([...live].sort()).toEqual(["dnsLookup", "history", "ping", "portCheck", "system", "traceroute"]);
    expect(root.querySelector('[data-probe="ping"]')!.getAttribute("data-active")).toBe("1");
    expect(root.querySelector<HTMLElement>('[data-tool="traceroute"][role="tabpanel"]')!.hidden).toBe(true);
    show(false);
    expect(live.size).toBe(0);
  });

  it("keeps a view alive while another tab is shown and tells System when it is active", () => {
    show(true);
    pick("system");
    expect(live.has("ping")).toBe(true);
    expect(root.querySelector('[data-probe="system"]')!.getAttribute("data-active")).toBe("1");
    expect(root.querySelector('[data-probe="ping"]')!.getAttribute("data-active")).toBe("0");
  });

  it("creates an expert tool at its first showing, keeps it, and removes it when expert mode goes off", () => {
    expert(true);
    show(true);
    expect(tabs()).toEqual(TOOLS.map((tool) => tool.id));
    expect(live.has("mtr")).toBe(false);
    pick("mtr");
    pick("ping");
    expect(live.has("mtr")).toBe(true);
    expert(false);
    expect(live.has("mtr")).toBe(false);
    expect(live.has("traceroute")).toBe(true);
    expect(tabs()).toEqual(["ping", "system", "history"]);
  });

  it("keeps the selection across closing and shows Ping while the selection is hidden", () => {
    expert(true);
    show(true);
    pick("traceroute");
    show(false);
    expert(false);
    show(true);
    expect(selected()).toBe("ping");
    expert(true);
    expect(selected()).toBe("traceroute");
  });

  it("closes by its close button and by Escape, not by the backdrop", () => {
    show(true);
    act(() => root.querySelector<HTMLElement>(".tools-backdrop")!.click());
    expect(closed).toBe(0);
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label="Close"]')!.click());
    expect(closed).toBe(1);
    act(() => {
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    });
    expect(closed).toBe(2);
  });

  it("moves between tabs with the arrow keys, Home and End", () => {
    show(true);
    const key = (key: string) =>
      act(() => {
        document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
      });
    act(() => root.querySelector<HTMLButtonElement>('[role="tab"][data-tool="ping"]')!.focus());
    key("ArrowRight");
    expect(selected()).toBe("system");
    key("End");
    expect(selected()).toBe("history");
    key("ArrowRight");
    expect(selected()).toBe("ping");
    key("ArrowLeft");
    expect(selected()).toBe("history");
  });
});
