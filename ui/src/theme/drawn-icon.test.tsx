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

  it("takes the colour the theme gives the variable, at the asked size, from class rules made once", () => {
    document.documentElement.style.setProperty("--color-good", "#30d158");
    const root = document.createElement("div");
    document.body.append(root);
    act(() => render(<><DrawnIcon name="check" colour="--color-good" /><DrawnIcon name="info" colour="--color-good" size={14} class="sibling-spin" />
      <DrawnIcon name="check" colour="--color-good" /></>, root));
    const [check, info, again] = [...root.querySelectorAll<HTMLElement>(".icon.drawn-icon")];
    // No inline style: elements with one cannot share their computed style.
    for (const icon of [check, info, again]) expect(icon.getAttribute("style")).toBeNull();
    const rules = document.getElementById("drawn-icons")!.textContent!;
    // The declarations of the one rule whose selector the element's classes all match.
    const declared = (icon: HTMLElement, property: string) => {
      const matching = [...rules.matchAll(/\.drawn-icon\.([\w-]+)\{([^}]*)\}/g)]
        .filter(([, name, body]) => icon.classList.contains(name) && body.startsWith(`${property}:`));
      expect(matching, `${property} of ${icon.className}`).toHaveLength(1);
      return matching[0][2].slice(property.length + 1);
    };
    expect(drawing(declared(check, "background-image"))).toContain('stroke="#30d158"');
    expect(drawing(declared(check, "background-image"))).toContain(iconPath("check"));
    expect(drawing(declared(info, "background-image"))).toContain(iconPath("info"));
    expect(declared(check, "width")).toBe("16px;height:16px");
    expect(declared(info, "width")).toBe("14px;height:14px");
    expect(again.className).toBe(check.className);
    // Each rule is made once however many icons use it.
    expect(rules.match(/drawn-good-check\{/g)).toHaveLength(1);
    expect(info.classList.contains("sibling-spin")).toBe(true);
    expect(check.getAttribute("aria-hidden")).toBe("true");
    act(() => render(null, root));
    root.remove();
  });
});
