import { describe, expect, it } from "vitest";
import { pushToRing, readingColour, scoreColour } from "./floating";

describe("sample ring", () => {
  it("keeps the newest values, oldest dropped first, and lost readings as gaps", () => {
    let ring: (number | null)[] = [];
    for (let i = 1; i <= 62; i++) ring = pushToRing(ring, i === 61 ? null : i);
    expect(ring.length).toBe(60);
    expect(ring[0]).toBe(3);
    expect(ring.slice(-2)).toEqual([null, 62]);
    expect(pushToRing([], Number.NaN)).toEqual([null]);
  });
});

describe("colours", () => {
  it.each([
    [{ status: "online" }, "#30d158"],
    [{ status: "degraded" }, "#ff9f0a"],
    [{ status: "down" }, "#ff453a"],
    [{ status: "unmeasurable" }, "rgba(255,255,255,0.3)"],
    [null, "rgba(255,255,255,0.3)"],
  ])("a reading %j is drawn in %s", (reading, colour) => {
    expect(readingColour(reading as never, 0.3)).toBe(colour);
  });

  it("the score is white at 60 % before the first metrics", () => {
    expect(scoreColour(null)).toBe("rgba(255,255,255,0.6)");
    expect(scoreColour({ vessaScore: { score: 90, state: "instant" } } as never)).toBe("#30d158");
  });
});
