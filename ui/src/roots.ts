// Which root view a window shows, picked by its label.
export type RootView = "dashboard" | "widget" | "overlay" | "popover" | "game-server-ping";

export function rootViewFor(label: string): RootView {
  switch (label) {
    case "overlay":
    case "widget":
    case "popover":
    case "game-server-ping":
      return label;
    default:
      return "dashboard";
  }
}

// The floating windows show only their own rounded content on a transparent page.
export function usesOverlayMode(root: RootView): boolean {
  return root === "overlay" || root === "widget" || root === "popover";
}
