// Subscriptions to native events. A subscription returns its release function at once and
// registers the listener in the background; `ready` settles when the registration has.
import { isDesktop, platform } from "./platform";
import type { Unlisten } from "./transport";
import { diagnoseEvent } from "./diagnosis-records";
import type { DiagnoseEvent, OverlaySettings, VessaMetrics, WidgetSettings } from "./types";

export interface Subscription {
  release: Unlisten;
  // Resolves once the listener is registered; rejects when it could not be.
  ready: Promise<void>;
}

const nothing: Unlisten = () => undefined;

export function listenTo<T>(event: string, handler: (payload: T) => void): Subscription {
  const transport = platform().transport;
  if (!transport) return { release: nothing, ready: Promise.resolve() };
  let released = false;
  let unlisten: Unlisten | undefined;
  const ready = transport
    .listen(event, (payload) => {
      if (!released) handler(payload as T);
    })
    .then((registered) => {
      // A release that came before the registration finished removes the listener now.
      if (released) registered();
      else unlisten = registered;
    });
  return {
    release: () => {
      if (released) return;
      released = true;
      unlisten?.();
    },
    ready,
  };
}

// Subscribes and hands back only the release function; a failed registration stays silent.
export function subscribe<T>(event: string, handler: (payload: T) => void): Unlisten {
  const subscription = listenTo(event, handler);
  subscription.ready.catch(() => undefined);
  return subscription.release;
}

function desktopOnly<T>(event: string, handler: (payload: T) => void): Unlisten {
  return isDesktop() ? subscribe(event, handler) : nothing;
}

export const onMetricsUpdate = (handler: (metrics: VessaMetrics) => void) =>
  desktopOnly("vessa:metrics-update", handler);
export const onSettingsChanged = (handler: () => void) => desktopOnly("vessa:settings-changed", () => handler());
export const onDiagnoseProgress = (handler: (event: DiagnoseEvent) => void) =>
  subscribe<unknown>("vessa:diagnose-progress", (message) => {
    const event = diagnoseEvent(message);
    if (event) handler(event);
  });
export const onOverlaySettingsChanged = (handler: (settings: OverlaySettings) => void) =>
  subscribe("overlay:settings-changed", handler);
export const onWidgetSettingsChanged = (handler: (settings: WidgetSettings) => void) =>
  subscribe("widget:settings-changed", handler);
