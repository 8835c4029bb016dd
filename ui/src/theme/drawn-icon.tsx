// An icon drawn as its element's background picture, for rows of long lists. An inline drawing is
// a small document of its own (scaled to its box and clipped to it), so each one splits its row
// into more paint pieces, and the browser sorts every piece of the page again each time a row
// changes; a background picture is one draw inside the row's own piece. A picture cannot take the
// text's colour, so it is made in the theme colour the caller names, the one its text would have.
import { iconPath, type IconName } from "./icons";

// The theme's colour variables an icon may be drawn in.
export type IconColour = "--color-text" | "--color-text-muted" | "--color-text-faint" | "--color-good" | "--color-warn" | "--color-bad" | "--color-primary";

// The same lines and strokes as the inline icons, in a picture of its own.
export function iconPicture(name: IconName, colour: string): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="${colour}" ` +
    `stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="${iconPath(name)}"/></svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

// The picture and the size are class rules, made once each into a style element of the icons' own:
// an element with an inline style cannot share its computed style with its siblings, so a list of
// rows, each icon with its own inline picture, was restyled one icon at a time.
const made = new Set<string>();

function ruleFor(className: string, declarations: () => string): string {
  if (!made.has(className)) {
    let sheet = document.getElementById("drawn-icons") as HTMLStyleElement | null;
    if (sheet === null) {
      sheet = document.createElement("style");
      sheet.id = "drawn-icons";
      document.head.append(sheet);
    }
    sheet.append(`.drawn-icon.${className}{${declarations()}}\n`);
    made.add(className);
  }
  return className;
}

// The class that draws the icon in the colour: "drawn-good-check" for --color-good's check.
export function pictureClass(name: IconName, colour: IconColour): string {
  return ruleFor(`drawn-${colour.slice("--color-".length)}-${name}`, () => {
    // The theme sets its colours once, on the root, for the page's life.
    const value = getComputedStyle(document.documentElement).getPropertyValue(colour).trim();
    return `background-image:${iconPicture(name, value || "currentColor")}`;
  });
}

function sizeClass(size: number): string {
  return ruleFor(`drawn-${size}`, () => `width:${size}px;height:${size}px`);
}

export function DrawnIcon({ name, colour, size = 16, class: className = "" }: {
  name: IconName;
  colour: IconColour;
  size?: number;
  class?: string;
}) {
  return (
    <span
      class={`icon drawn-icon ${sizeClass(size)} ${pictureClass(name, colour)} ${className}`}
      aria-hidden="true"
      data-icon={name}
    />
  );
}
