// The host adapter of the promotion card.
import { invoke, isDesktop } from "./platform";
import { copyText, openUrl } from "./plugins";
import type { PromoPick } from "./types";

export const promoPlatform = {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T> {
    if (!isDesktop()) return Promise.reject(new Error("no engine"));
    return invoke<T>(command, args);
  },
  copyText,
  async openUrl(url: string): Promise<void> {
    if (isDesktop()) {
      await openUrl(url);
    } else {
      window.open(url, "_blank", "noopener");
    }
  },
};

export const promoPick = () => promoPlatform.invoke<PromoPick | null>("promo_pick");
