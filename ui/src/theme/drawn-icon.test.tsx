// Icons drawn as background pictures: the same drawing as the inline icon, in the colour the
// theme gives the named variable.
import { afterEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { DrawnIcon, iconPicture } from "./drawn-icon";
import { Icon, iconPath, type IconName } from "./icons";

const drawing = (picture: string) => decodeURIComponent(/^url\("data:image\/svg\+xml,(.*)"\)$/.exec(picture)![1]);

describe("drawn icons", () => {
  afterEach(() => document.documentElement.style.removeProperty("--color-good"));

  it.each<[IconName, string]>([
    ["check", "#30d158"],
    ["chevronDown", "rgb(245 245 247)"],
    ["timer", "#0a84ff"],
  ])("%s in %s: the inline icon's lines and strokes, in that colour", (name, colour) => {
    // The inline icon as the page draws it, beside the picture's drawing.
    const root = document.createElement("div");
    act(() => render(<Icon name={name} />, root));
    const inline = root.querySelector("svg")!;
    const picture = new DOMParser().parseFromString(drawing(iconPicture(name, colour)), "image/svg+xml").documentElement;
    for (const attribute of ["viewBox", "fill", "stroke-width", "stroke-linecap", "stroke-linejoin"]) {
      expect(picture.getAttribute(attribute), attribute).toBe(inline.getAttribute(attribute));
    }
    expect(picture.getAttribute("stroke")).toBe(colour);
    expect(picture.querySelector("path")!.getAttribute("d")).toBe(inline.querySelector("path")!.getAttribute("d"));
    expect(picture.querySelector("path")!.getAttribute("d")).toBe(iconPath(name));
    act(() => render(null, root));
  });

  it("takes the colour the theme gives the variable, at the asked size", () => {
    document.documentElement.style.setProperty("--color-good", "#30d158");
    const root = document.createElement("div");
    act(() => render(<><DrawnIcon name="check" colour="--color-good" /><DrawnIcon name="info" colour="--color-good" size={14} class="sibling-spin" /></>, root));
    const [check, info] = [...root.querySelectorAll<HTMLElement>(".icon.drawn-icon")];
    expect(drawing(check.style.backgroundImage)).toContain('stroke="#30d158"');
    expect(drawing(check.style.backgroundImage)).toContain(iconPath("check"));
    expect([check.style.width, check.style.height]).toEqual(["16px", "16px"]);
    expect([info.style.width, info.style.height]).toEqual(["14px", "14px"]);
    expect(info.classList.contains("sibling-spin")).toBe(true);
    expect(check.getAttribute("aria-hidden")).toBe("true");
    act(() => render(null, root));
  });
});
