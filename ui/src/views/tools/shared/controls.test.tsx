// The shared pieces whose behaviour is more than their look: the copy button's confirmation and
// the value row that leaves itself out.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { CopyButton, ResultLines, ValueRow } from "./controls";

let root: HTMLDivElement;
let copied: string[];

beforeEach(() => {
  vi.useFakeTimers();
  copied = [];
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: { writeText: (text: string) => (copied.push(text), Promise.resolve()) },
  });
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.useRealTimers();
});

const flush = () => act(async () => {
  for (let i = 0; i < 4; i++) await Promise.resolve();
});

describe("the copy button", () => {
  it("copies the text of the moment and keeps Copied until 1.5 s after the last click", async () => {
    let n = 0;
    act(() => render(<CopyButton text={() => `run ${++n}`} />, root));
    const button = () => root.querySelector("button")!;
    act(() => button().click());
    await flush();
    expect(button().textContent).toBe("Copied");
    await act(async () => void vi.advanceTimersByTime(1_000));
    act(() => button().click());
    await flush();
    await act(async () => void vi.advanceTimersByTime(1_000));
    expect(button().textContent).toBe("Copied");
    await act(async () => void vi.advanceTimersByTime(600));
    expect(button().textContent).toBe("Copy as text");
    expect(copied).toEqual(["run 1", "run 2"]);
  });

  it("changes nothing when the write fails", async () => {
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: () => Promise.reject(new Error("denied")) } });
    act(() => render(<CopyButton text="x" label="Copy" />, root));
    act(() => root.querySelector("button")!.click());
    await flush();
    expect(root.querySelector("button")!.textContent).toBe("Copy");
  });
});

it.each([
  [null, 0],
  [undefined, 0],
  ["", 0],
  ["0", 1],
  [0, 1],
])("a value row with %j shows %d rows", (value, rows) => {
  act(() => render(<ValueRow label="Mask" value={value} />, root));
  expect(root.querySelectorAll(".tool-value-row")).toHaveLength(rows);
});

it("the result lines block draws nothing without lines and keeps blank lines", () => {
  act(() => render(<ResultLines lines={[]} />, root));
  expect(root.querySelector(".tool-lines")).toBeNull();
  act(() => render(<ResultLines lines={[{ text: "a" }, { text: "", tone: "muted" }, { text: "b", tone: "bad" }]} />, root));
  expect([...root.querySelectorAll(".tool-lines > div")].map((line) => [line.className, line.textContent])).toEqual([
    ["tool-line", "a"], ["tool-line-muted", "\u00a0"], ["tool-line-bad", "b"],
  ]);
});
