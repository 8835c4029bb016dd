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
