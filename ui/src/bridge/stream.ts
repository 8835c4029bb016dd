// Tool streams: a start command that takes a channel and answers with the stream id at once;
// the tool's messages then arrive on the channel in the order sent.
import { toolErrorText } from "./errors";
import { invoke, NoNativeSideError, platform } from "./platform";
import { toolStreamStop } from "./commands/expert";
import type { StreamId, StreamMessage } from "./types";

export type StopStream = () => void;

// A stream's last message: after it the channel carries nothing more and is dropped, so that a
// connection lost later does not report an error to a stream that has ended. (A tool's own error
// that carries an `error` member is followed by "finished".)
function endsStream(message: StreamMessage): boolean {
  return message.event === "done" || message.event === "finished" || (message.event === "error" && !("error" in message));
}

export function startToolStream(
  command: string,
  args: Record<string, unknown>,
  onMessage: (message: StreamMessage) => void,
): StopStream {
  const transport = platform().transport;
  let onEvent: string | undefined;
  const started: Promise<StreamId | null> = (async () => {
    if (!transport) throw new NoNativeSideError(command);
    const channel = transport.channel((message) => {
      onMessage(message as StreamMessage);
      if (endsStream(message as StreamMessage)) transport.closeChannel(channel);
    });
    onEvent = channel;
    return await invoke<StreamId>(command, { ...args, onEvent });
  })().catch((error: unknown) => {
    // No stream exists, so its channel will never carry anything.
    if (transport && onEvent !== undefined) transport.closeChannel(onEvent);
    onMessage({ event: "error", code: toolErrorText(error) });
    return null;
  });

  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    void started.then((id) => {
      if (id !== null) toolStreamStop(id).catch(() => undefined);
    });
  };
}
