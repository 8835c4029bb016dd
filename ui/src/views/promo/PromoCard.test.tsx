// The promotion card: only secure addresses, the kind labels, the tile, the refresh and the
// page-wide hiding shared with the docked card.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { dashboardTable } from "../../i18n/dashboard-texts";
import { settle } from "../../test-support/fake-native";
import { PROMO_REFRESH_MS, PromoCard, type PromoHost } from "./PromoCard";
import { PromoDock } from "./PromoDock";
import { resetPromoHidden } from "./promo";

let root: HTMLDivElement;
beforeEach(() => {
  resetPromoHidden();
  root = document.createElement("div");
  document.body.append(root);
});
afterEach(() => {
  act(() => render(null, root));
  root.remove();
  vi.useRealTimers();
});

function host(picks: unknown[]): PromoHost & { asked: number; opened: string[] } {
  const value = {
    asked: 0,
    opened: [] as string[],
    invoke: async <T,>(command: string) => {
      expect(command).toBe("promo_pick");
      const pick = picks[Math.min(value.asked++, picks.length - 1)];
      if (pick instanceof Error) throw pick;
      return pick as T;
    },
    openUrl: async (url: string) => void value.opened.push(url),
  };
  return value;
}

const pick = (fields: Record<string, unknown>) => ({
  kind: "house", id: "p", name: "example app", pitch: { en: "A pitch", de: "Ein Pitch" }, url: "https://example.com/app", label: null, iconDataUri: null, ...fields,
});

describe("promotion card", () => {
  it.each([
    [{ kind: "sponsor", label: null }, "Sponsor"],
    [{ kind: "sponsor", label: "Partner" }, "Partner"],
    [{ kind: "donate", label: "Give" }, "Give"],
    [{ kind: "donate", label: null }, "Support us"],
    [{ kind: "house" }, "Our app"],
  ])("labels %o as %s", async (fields, label) => {
    act(() => render(<PromoCard host={host([pick(fields)])} language="en" />, root));
    await act(settle);
    expect(root.querySelector(".promo-kind")!.textContent).toBe(label);
  });

  it("shows a tile with the capital first letter, the language's pitch or the English one, and opens the page", async () => {
    const h = host([pick({})]);
    act(() => render(<PromoCard host={h} language="fr" />, root));
    await act(settle);
    expect(root.querySelector(".promo-tile")!.textContent).toBe("E");
    expect(root.querySelector(".promo-pitch")!.textContent).toBe("A pitch");
    const open = root.querySelector<HTMLButtonElement>(".promo-open")!;
    expect(open.title).toBe(`${dashboardTable("fr").promoOpen}: https://example.com/app`);
    act(() => open.click());
    expect(h.opened).toEqual(["https://example.com/app"]);
  });

  it.each([
    ["a plain http address", pick({ url: "http://example.com/" })],
    ["nothing", null],
    ["a failure", new Error("no engine")],
  ])("is absent, not an empty box, for %s", async (_, answer) => {
    act(() => render(<PromoCard host={host([answer])} language="en" />, root));
    await act(settle);
    expect(root.innerHTML).toBe("");
  });

  it("never loads an icon from an address, only an embedded PNG", async () => {
    act(() => render(<PromoCard host={host([pick({ iconDataUri: "https://tracker.example/i.png" })])} language="en" />, root));
    await act(settle);
    expect(root.querySelector("img")).toBeNull();
    act(() => render(<PromoCard host={host([pick({ iconDataUri: "data:image/png;base64,iVBORw0KGgo=" })])} language="en" />, root));
    await act(settle);
    expect(root.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,iVBORw0KGgo=");
  });

  it("asks again every five minutes, and a later answer replaces or removes the card", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const h = host([pick({ name: "first" }), pick({ name: "second" }), null]);
    act(() => render(<PromoCard host={h} language="en" />, root));
    await act(settle);
    expect(root.querySelector(".promo-name")!.textContent).toBe("first");
    await act(async () => {
      vi.advanceTimersByTime(PROMO_REFRESH_MS);
      await Promise.resolve();
    });
    await act(async () => Promise.resolve());
    expect(root.querySelector(".promo-name")!.textContent).toBe("second");
    await act(async () => {
      vi.advanceTimersByTime(PROMO_REFRESH_MS);
      await Promise.resolve();
    });
    await act(async () => Promise.resolve());
    expect(root.innerHTML).toBe("");
    expect(h.asked).toBe(3);
  });

  it("once closed on the dashboard, the docked card is gone too and nothing more is asked", async () => {
    const h = host([pick({})]);
    act(() => render(<div><PromoCard host={h} language="en" /><PromoDock host={h} language="en" /></div>, root));
    await act(settle);
    expect(root.querySelectorAll(".promo-card")).toHaveLength(2);
    act(() => root.querySelector<HTMLButtonElement>('button[aria-label="Hide for now"]')!.click());
    expect(root.querySelectorAll(".promo-card")).toHaveLength(0);
    const asked = h.asked;
    act(() => render(<PromoDock host={h} language="en" />, root));
    await act(settle);
    expect(root.querySelectorAll(".promo-card")).toHaveLength(0);
    expect(h.asked).toBe(asked);
  });
});
