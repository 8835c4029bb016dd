import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useConfirm, useEscape, usePoll } from "./hooks";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

function Poller({ active, pollKey, call, seen }: { active: boolean; pollKey: string; call: () => Promise<string>; seen: string[] }) {
  usePoll(call, 2_000, active, pollKey, (value) => seen.push(value));
  return null;
}

describe("polls", () => {
  it("call at once, then every interval, and drop an answer that arrives after a restart", async () => {
    const root = document.createElement("div");
    const answers: ((value: string) => void)[] = [];
    const keys: string[] = [];
    const seen: string[] = [];
    let key = "wan";
    const call = () => {
      keys.push(key);
      return new Promise<string>((resolve) => answers.push(resolve));
    };
    act(() => render(<Poller active pollKey={key} call={call} seen={seen} />, root));
    expect(keys).toEqual(["wan"]);
    act(() => {
      vi.advanceTimersByTime(2_000);
    });
    expect(keys).toEqual(["wan", "wan"]);
    key = "quad9";
    act(() => render(<Poller active pollKey={key} call={call} seen={seen} />, root));
    expect(keys).toEqual(["wan", "wan", "quad9"]);
    // The late answers of the old target are dropped; the new one is taken.
    answers[0]("old-1");
    answers[2]("new");
    answers[1]("old-2");
    await act(async () => {
      await Promise.resolve();
    });
    expect(seen).toEqual(["new"]);
  });

  it("make no call while inactive and call at once when active again", () => {
    const root = document.createElement("div");
    const seen: string[] = [];
    let calls = 0;
    const call = () => {
      calls++;
      return Promise.resolve("x");
    };
    act(() => render(<Poller active={false} pollKey="k" call={call} seen={seen} />, root));
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(calls).toBe(0);
    act(() => render(<Poller active pollKey="k" call={call} seen={seen} />, root));
    expect(calls).toBe(1);
    act(() => render(<Poller active={false} pollKey="k" call={call} seen={seen} />, root));
    act(() => {
      vi.advanceTimersByTime(10_000);
    });
    expect(calls).toBe(1);
  });
});

function ConfirmButton({ action }: { action: () => void }) {
  const confirm = useConfirm(action);
  return <button onClick={confirm.click}>{confirm.armed ? "armed" : "idle"}</button>;
}

describe("confirm by second click", () => {
  it.each([
    [2_900, 1, "idle"],
    [3_100, 0, "armed"],
  ])("a second click %d ms after the first acts %d times", (gap, acted, after) => {
    const root = document.createElement("div");
    let count = 0;
    act(() => render(<ConfirmButton action={() => count++} />, root));
    const button = root.querySelector("button")!;
    act(() => button.click());
    expect(button.textContent).toBe("armed");
    act(() => {
      vi.advanceTimersByTime(gap);
    });
    act(() => button.click());
    expect(count).toBe(acted);
    expect(button.textContent).toBe(after);
  });
});

describe("Escape", () => {
  function Layer({ name, closed }: { name: string; closed: string[] }) {
    useEscape(true, () => closed.push(name));
    return <div>{name}</div>;
  }
  const escape = () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", cancelable: true }));

  it("closes a layer drawn a moment ago, and after a swap only the new one", () => {
    const root = document.createElement("div");
    const closed: string[] = [];
    // Drawn without waiting for a frame: the key still reaches the new layer.
    render(<Layer name="settings" closed={closed} />, root);
    escape();
    expect(closed).toEqual(["settings"]);

    render(<Layer key="sheet" name="sheet" closed={closed} />, root);
    escape();
    expect(closed).toEqual(["settings", "sheet"]);

    render(null, root);
    escape();
    expect(closed).toEqual(["settings", "sheet"]);
  });
});
