// The sharing state that views show, redrawn when the share queue's store changes and read
// afresh from local storage when a view first shows it.
import { useLayoutEffect } from "preact/hooks";
import { useStore } from "../../../state/store";
import { refreshShareState, shareState, type ShareState } from "./share-queue";

export type { ShareState };

export function useShareState(): ShareState {
  // Before the first paint, so that no stale consent is ever shown.
  useLayoutEffect(refreshShareState, []);
  return useStore(shareState);
}
