// Operations on the page's own window.
import { invoke } from "./platform";

export const windowOps = {
  // Logical pixels.
  setSize: (width: number, height: number) => invoke<null>("plugin:window|set_size", { width, height }),
  hide: () => invoke<null>("plugin:window|hide"),
  isVisible: () => invoke<boolean>("plugin:window|is_visible"),
  // The window gaining or losing focus; returns the release function.
  onFocusChanged(handler: (focused: boolean) => void): () => void {
    const focus = () => handler(true);
    const blur = () => handler(false);
    window.addEventListener("focus", focus);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("focus", focus);
      window.removeEventListener("blur", blur);
    };
  },
};
