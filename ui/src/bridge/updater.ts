// The framework's updater as the page drives it: a check that answers the newer package (or
// null), then its download and install with progress on a channel of this call.
import { invoke, NoNativeSideError, platform } from "./platform";
import type { JsonValue } from "./types";

export interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: JsonValue;
}

export type UpdaterMessage =
  | { event: "Started"; data?: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const checkForUpdate = () => invoke<UpdateRecord | null>("plugin:updater|check", {});

// Resolves when the package is installed; the channel is dropped either way.
export async function downloadAndInstall(rid: number, onMessage: (message: UpdaterMessage) => void): Promise<void> {
  const transport = platform().transport;
  if (!transport) throw new NoNativeSideError("plugin:updater|download_and_install");
  const onEvent = transport.channel((message) => onMessage(message as UpdaterMessage));
  try {
    await invoke<null>("plugin:updater|download_and_install", { onEvent, rid });
  } finally {
    transport.closeChannel(onEvent);
  }
}
