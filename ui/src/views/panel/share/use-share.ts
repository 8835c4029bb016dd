// The sharing state that views show (consent, the waiting reports, the last notice), kept fresh
// by the store's change notices.
import { useEffect, useState } from "preact/hooks";
import { shareConsent, shareNotice, shareQueue, subscribeShare, type ShareNotice } from "./share-queue";

export interface ShareState {
  consent: boolean | null;
  waiting: number;
  notice: ShareNotice;
}

const read = (): ShareState => ({ consent: shareConsent(), waiting: shareQueue().length, notice: shareNotice() });

export function useShareState(): ShareState {
  const [state, setState] = useState(read);
  useEffect(() => subscribeShare(() => setState(read())), []);
  return state;
}
