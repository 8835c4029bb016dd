// An icon drawn as its element's background picture, for rows of long lists. An inline drawing is
// a small document of its own (scaled to its box and clipped to it), so each one splits its row
// into more paint pieces, and the browser sorts every piece of the page again each time a row
// changes; a background picture is one draw inside the row's own piece. A picture cannot take the
// text's colour, so it is made in the theme colour the caller names, the one its text would have.
import { iconPath, type IconName } from "./icons";
import { useStages } from "./stages";

// The theme's colour variables an icon may be drawn in.
export type IconColour = "--color-text" | "--color-text-muted" | "--color-text-faint" | "--color-good" | "--color-warn" | "--color-bad" | "--color-primary";

// The same lines and strokes as the inline icons, in a picture of its own.
export function iconPicture(name: IconName, colour: string): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="${colour}" ` +
    `stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"><path d="${iconPath(name)}"/></svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

// Pictures made so far, by colour variable and icon: a row draws only the few its states need.
const pictures = new Map<string, string>();

function pictureFor(name: IconName, colour: IconColour): string {
  const key = `${colour} ${name}`;
  let picture = pictures.get(key);
  if (picture === undefined) {
    // The theme sets its colours once, on the root, for the page's life.
    const value = getComputedStyle(document.documentElement).getPropertyValue(colour).trim();
    picture = iconPicture(name, value || "currentColor");
    pictures.set(key, picture);
  }
  return picture;
}

export function DrawnIcon({ name, colour, size = 16, class: className = "" }: {
  name: IconName;
  colour: IconColour;
  size?: number;
  class?: string;
}) {
  return (
    <span
      class={`icon drawn-icon ${className}`}
      aria-hidden="true"
      data-icon={name}
      style={{ width: `${size}px`, height: `${size}px`, backgroundImage: pictureFor(name, colour) }}
    />
  );
}

// The browser builds each picture into a small document of its own the first time the page draws
// it, a few milliseconds apiece; the first verdicts of a run bring several at once, all into one
// frame. A view that will draw these pictures has them built beforehand, one a task, in boxes
// nobody sees.
export function DrawnIconsAhead({ icons }: { icons: readonly (readonly [IconName, IconColour])[] }) {
  const built = useStages(icons.length + 1) - 1;
  return (
    <span class="drawn-icons-ahead" aria-hidden="true">
      {icons.slice(0, built).map(([name, colour]) => <DrawnIcon key={`${colour} ${name}`} name={name} colour={colour} />)}
    </span>
  );
}
