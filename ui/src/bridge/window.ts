// Operations on the page's own window.
import { subscribe } from "./events";
import { invoke } from "./platform";

export const windowOps = {
  // Logical pixels.
  setSize: (width: number, height: number) => invoke<null>("plugin:window|set_size", { width, height }),
  hide: () => invoke<null>("plugin:window|hide"),
  isVisible: () => invoke<boolean>("plugin:window|is_visible"),
  // The window gaining or losing the keyboard focus; returns the release function.
  onFocusChanged(handler: (focused: boolean) => void): () => void {
    const releaseFocus = subscribe("window:focus", () => handler(true));
    const releaseBlur = subscribe("window:blur", () => handler(false));
    return () => {
      releaseFocus();
      releaseBlur();
    };
  },
};

// Opens the view of another window (by its label) in a browser tab, for a program without a
// display, which serves every view at its own address under the same access token. A second
// call for the same label reuses that tab. False when the browser refused to open it (pop-ups
// blocked); the caller says so.
export function openViewInTab(label: string, place: Location = location, open: typeof window.open = window.open.bind(window)): boolean {
  const current = new URLSearchParams(place.search);
  const next = new URLSearchParams({ label });
  const token = current.get("token");
  if (token !== null) next.set("token", token);
  return open(`${place.origin}${place.pathname}?${next.toString()}`, `vessa-${label}`) !== null;
}
