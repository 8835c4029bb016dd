// A view drawn in stages gets one stage per task, never all at once.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { useStages } from "./stages";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function Staged({ seen }: { seen: number[] }) {
  seen.push(useStages(3));
  return null;
}

describe("stages", () => {
  it("climbs one stage per task up to the last and stays there", () => {
    const seen: number[] = [];
    act(() => render(<Staged seen={seen} />, document.createElement("div")));
    expect(seen.at(-1)).toBe(1);
    act(() => void vi.advanceTimersToNextTimer());
    expect(seen.at(-1)).toBe(2);
    act(() => void vi.advanceTimersToNextTimer());
    expect(seen.at(-1)).toBe(3);
    act(() => void vi.advanceTimersByTime(1_000));
    expect(seen.at(-1)).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });
});
