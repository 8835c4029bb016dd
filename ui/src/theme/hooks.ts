// Small hooks the views share: the document's visibility, the expert flag, a poll, and the
// confirm-by-second-click state.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { preferencesStore, setExpertMode } from "../preferences";
import { useStore } from "../state/store";

export const CONFIRM_MS = 3_000;

export function useDocumentVisible(): boolean {
  const [visible, setVisible] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const update = () => setVisible(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return visible;
}

export function useExpertMode(): [boolean, (on: boolean) => void] {
  return [useStore(preferencesStore, (prefs) => prefs.expert), setExpertMode];
}

// Calls `call` at once and then every `intervalMs` while `active`; restarts whenever `key`
// changes. A result that arrives after the poll was stopped or restarted is dropped; a failure
// keeps the previous value.
export function usePoll<T>(
  call: () => Promise<T>,
  intervalMs: number,
  active: boolean,
  key: string,
  onResult: (value: T) => void,
): void {
  const latest = useRef({ call, onResult });
  latest.current = { call, onResult };
  useEffect(() => {
    if (!active) return;
    let stopped = false;
    const run = () => {
      latest.current.call().then(
        (value) => {
          if (!stopped) latest.current.onResult(value);
        },
        () => undefined,
      );
    };
    run();
    const timer = setInterval(run, intervalMs);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, intervalMs, key]);
}

// A button that acts on the second click within 3 s; the first click only arms it.
export function useConfirm(action: () => void): { armed: boolean; click: () => void; disarm: () => void } {
  const [armed, setArmed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const disarm = useCallback(() => {
    clearTimeout(timer.current);
    setArmed(false);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  const click = () => {
    if (armed) {
      disarm();
      action();
      return;
    }
    setArmed(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setArmed(false), CONFIRM_MS);
  };
  return { armed, click, disarm };
}

// The open layers that Escape closes, the last opened on top. One press closes only the top one:
// a dialog opened from a popover closes, and the popover stays with focus back where it was.
const escapeLayers: { current: () => void }[] = [];

function closeTopLayer(event: KeyboardEvent): void {
  if (event.key !== "Escape" || event.defaultPrevented) return;
  const top = escapeLayers.at(-1);
  if (!top) return;
  event.preventDefault();
  top.current();
}

// Closes a drawer, popover or dialog on Escape while it is open and nothing opened over it. The
// layer is taken and let go as the view is drawn, not after the next frame: an Escape pressed as
// soon as a dialog shows (or while the browser holds frames back) closes that dialog, not the one
// just closed.
export function useEscape(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useLayoutEffect(() => {
    if (!open) return;
    const layer = latest;
    escapeLayers.push(layer);
    if (escapeLayers.length === 1) document.addEventListener("keydown", closeTopLayer);
    return () => {
      escapeLayers.splice(escapeLayers.indexOf(layer), 1);
      if (escapeLayers.length === 0) document.removeEventListener("keydown", closeTopLayer);
    };
  }, [open]);
}
