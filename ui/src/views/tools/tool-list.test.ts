// The tab list in basic and expert mode and the tool shown for a stored selection.
import { describe, expect, it } from "vitest";
import { shownTool, tabsFor, TOOLS, type ToolId } from "./tool-list";

describe("the tools' tabs", () => {
  it("outside expert mode are Ping, System and History", () => {
    expect(tabsFor(false)).toEqual(["ping", "system", "history"]);
  });

  it("in expert mode are all 19 tools in the table's order", () => {
    expect(tabsFor(true)).toEqual(TOOLS.map((tool) => tool.id));
    expect(tabsFor(true)).toHaveLength(19);
  });

  it.each<[ToolId, boolean, ToolId]>([
    ["traceroute", true, "traceroute"],
    ["traceroute", false, "ping"],
    ["mtr", false, "ping"],
    ["longrun", true, "longrun"],
    ["system", false, "system"],
    ["history", false, "history"],
  ])("a selection of %s in expert mode %s shows %s", (selected, expert, shown) => {
    expect(shownTool(selected, expert)).toBe(shown);
  });
});
