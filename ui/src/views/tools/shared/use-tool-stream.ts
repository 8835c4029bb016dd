// How a stream tool drives its stream: a start counter, so that messages of an earlier start are
// ignored, and the stop function of the current stream, called on stop and when the view goes.
import { useEffect, useRef } from "preact/hooks";
import type { StopStream } from "../../../bridge";

// Opens the tool's stream with the bridge's checked opener, handing it the message handler.
export type OpenStream<M> = (onMessage: (message: M) => void) => StopStream;

export interface ToolStream<M> {
  // Stops the previous stream, resets the view through `reset` and opens a new one.
  start(open: OpenStream<M>, reset: () => void): void;
  stop(): void;
}

export function useToolStream<M>(onMessage: (message: M) => void): ToolStream<M> {
  const counter = useRef(0);
  const stopCurrent = useRef<StopStream | null>(null);
  const handler = useRef(onMessage);
  handler.current = onMessage;

  const stream = useRef<ToolStream<M>>({
    start(open, reset) {
      stopCurrent.current?.();
      const mine = ++counter.current;
      reset();
      stopCurrent.current = open((message) => {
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
