// Keeps keyboard focus inside a modal dialog or drawer while it is open, and gives it back to the
// control that opened it when it closes. Tab from the last control goes to the first and
// Shift+Tab from the first to the last; focus that lands outside (a click on the page behind, a
// script) is pulled back in at the next Tab.
import { type RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

const FOCUSABLE = [
  "a[href]",
  "area[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "iframe",
  "audio[controls]",
  "video[controls]",
  "[contenteditable]:not([contenteditable=false])",
  "[tabindex]",
].join(",");

// The controls Tab can reach inside `root`, in document order.
export function tabbables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((element) => {
    if (element.tabIndex < 0) return false;
    if (element.closest("[inert]") || element.closest("[hidden]")) return false;
    // Elements of a closed <details> or a collapsed branch have no box.
    return element.getClientRects().length > 0 || element === document.activeElement;
  });
}

// While `open`, focus stays within `container`: it moves to `initial` (or the container itself)
// on opening, Tab cycles through the container's controls, and on closing it returns to what had
// focus before. Moving focus in and back scrolls nothing: a drawer that slides in from beyond the
// edge would otherwise drag the page under it along, and leave it scrolled once closed.
// The traps that are open, in the order they opened. Tab belongs to the one opened last among
// those with no other open trap inside them: a dialog inside a panel that holds focus too keeps
// Tab to itself, even when both opened at once.
const openTraps: HTMLElement[] = [];

function activeTrap(): HTMLElement | undefined {
  return openTraps.filter((box) => !openTraps.some((other) => other !== box && box.contains(other))).at(-1);
}

export function useFocusTrap(
  container: RefObject<HTMLElement>,
  open: boolean,
  initial?: RefObject<HTMLElement>,
): void {
  const returnTo = useRef<Element | null>(null);
  useEffect(() => {
    if (!open) return;
    returnTo.current = document.activeElement;
    const box = container.current;
    if (!box) return;
    openTraps.push(box);
    const first = initial?.current ?? box;
    if (!box.contains(document.activeElement) || document.activeElement === document.body) first.focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || event.defaultPrevented || activeTrap() !== box) return;
      const items = tabbables(box);
      if (items.length === 0) {
        event.preventDefault();
        box.focus({ preventScroll: true });
        return;
      }
      const active = document.activeElement;
      const index = active instanceof HTMLElement ? items.indexOf(active) : -1;
      const outside = !box.contains(active) || index < 0;
      if (event.shiftKey && (outside || index === 0)) {
        event.preventDefault();
        items[items.length - 1].focus();
      } else if (!event.shiftKey && (outside || index === items.length - 1)) {
        event.preventDefault();
        items[0].focus();
      }
    };
    document.addEventListener("keydown", onKey, true);
    return () => {
      openTraps.splice(openTraps.lastIndexOf(box), 1);
      document.removeEventListener("keydown", onKey, true);
      const back = returnTo.current;
      returnTo.current = null;
      if (back instanceof HTMLElement && back.isConnected) back.focus({ preventScroll: true });
    };
  }, [open]);
}
