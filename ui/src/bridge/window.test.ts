import { describe, expect, it } from "vitest";
import { openViewInTab } from "./window";

describe("opening another window's view in a browser tab", () => {
  const place = (search: string) => ({ origin: "http://127.0.0.1:4000", pathname: "/", search }) as Location;

  it.each([
    ["?token=ab%2Bc", "game-server-ping", "http://127.0.0.1:4000/?label=game-server-ping&token=ab%2Bc"],
    ["?label=main&token=t1", "widget", "http://127.0.0.1:4000/?label=widget&token=t1"],
    ["", "widget", "http://127.0.0.1:4000/?label=widget"],
  ])("from %s opens %s at the page's own address with its token", (search, label, expected) => {
    const opened: [string, string][] = [];
    const open = ((url: string, target: string) => {
      opened.push([url, target]);
      return {} as Window;
    }) as typeof window.open;
    expect(openViewInTab(label, place(search), open)).toBe(true);
    expect(opened).toEqual([[expected, `vessa-${label}`]]);
  });

  it("reports a tab the browser refused", () => {
    expect(openViewInTab("widget", place("?token=t"), (() => null) as typeof window.open)).toBe(false);
  });
});
