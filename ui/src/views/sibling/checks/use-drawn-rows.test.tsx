// A long result list is drawn a batch at a time as its end scrolls near, and starts again for
// another run.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { FIRST_ROWS, MORE_ROWS, useDrawnRows } from "./use-drawn-rows";

// The observers the hook made, with a way to say their marker came into view.
let observers: { callback: IntersectionObserverCallback; disconnected: boolean }[] = [];

beforeEach(() => {
  observers = [];
  vi.stubGlobal("IntersectionObserver", class {
    entry: { callback: IntersectionObserverCallback; disconnected: boolean };
    constructor(callback: IntersectionObserverCallback) {
      this.entry = { callback, disconnected: false };
      observers.push(this.entry);
    }
    observe() {}
    disconnect() {
      this.entry.disconnected = true;
    }
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

function List({ total, runId }: { total: number; runId: string }) {
  const { drawn, end } = useDrawnRows(total, runId);
  return (
    <ul>
      {Array.from({ length: drawn }, (_, i) => <li key={i} class="row" />)}
      {drawn < total && <li ref={end} class="more" />}
    </ul>
  );
}

const rows = (root: HTMLElement) => root.querySelectorAll(".row").length;

function scrollToEnd() {
  const live = observers.filter((observer) => !observer.disconnected);
  expect(live).toHaveLength(1);
  act(() => live[0].callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
}

describe("result rows drawn as the list scrolls", () => {
  it("draws the first rows, adds a batch each time the end comes near, and stops at the last row", () => {
    const root = document.createElement("div");
    document.body.append(root);
    act(() => render(<List total={200} runId="a" />, root));
    expect(rows(root)).toBe(FIRST_ROWS);
    scrollToEnd();
    expect(rows(root)).toBe(FIRST_ROWS + MORE_ROWS);
    for (let i = 0; i < 200 / MORE_ROWS && root.querySelector(".more"); i++) scrollToEnd();
    expect(rows(root)).toBe(200);
    expect(root.querySelector(".more")).toBeNull();
    expect(observers.every((observer) => observer.disconnected)).toBe(true);
  });

  it("starts again from the first rows for another run, and draws a short list whole", () => {
    const root = document.createElement("div");
    document.body.append(root);
    act(() => render(<List total={200} runId="a" />, root));
    scrollToEnd();
    act(() => render(<List total={200} runId="b" />, root));
    expect(rows(root)).toBe(FIRST_ROWS);
    act(() => render(<List total={3} runId="c" />, root));
    expect(rows(root)).toBe(3);
  });
});
