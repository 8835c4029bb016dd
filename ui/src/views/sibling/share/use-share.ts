// The sharing state that views show, redrawn when the share queue's store changes.
import { useStore } from "../../../state/store";
import { shareState, type ShareState } from "./share-queue";

export type { ShareState };

export function useShareState(): ShareState {
  return useStore(shareState);
}
