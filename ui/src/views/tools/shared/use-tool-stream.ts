// How a stream tool drives its stream: a start counter, so that messages of an earlier start are
// ignored, and the stop function of the current stream, called on stop and when the view goes.
import { useEffect, useRef } from "preact/hooks";
import { startToolStream, type StopStream } from "../../../bridge";
import type { StreamMessage } from "../../../bridge/types";

export interface ToolStream {
  // Stops the previous stream, resets the view through `reset` and starts a new one.
  start(command: string, args: Record<string, unknown>, reset: () => void): void;
  stop(): void;
}

export function useToolStream(onMessage: (message: StreamMessage) => void): ToolStream {
  const counter = useRef(0);
  const stopCurrent = useRef<StopStream | null>(null);
  const handler = useRef(onMessage);
  handler.current = onMessage;

  const stream = useRef<ToolStream>({
    start(command, args, reset) {
      stopCurrent.current?.();
      const mine = ++counter.current;
      reset();
      stopCurrent.current = startToolStream(command, args, (message) => {
        if (counter.current === mine) handler.current(message);
      });
    },
    stop() {
      stopCurrent.current?.();
    },
  });

  useEffect(() => () => {
    counter.current++;
    stopCurrent.current?.();
  }, []);

  return stream.current;
}
