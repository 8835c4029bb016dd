// Test instrumentation installed before the page's scripts: records every command the page sends
// through the native bridge (the bridge object itself is locked, so its invoke is wrapped as it is
// installed), and lets a test hide and show the document as a minimised window would.
export function recordCalls(): void {
  const host = window as unknown as Record<string, unknown>;
  const calls: { command: string; args: Record<string, unknown>; at: number }[] = [];
  host.__vessaCalls = calls;
  let hidden = false;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  host.__vessaSetHidden = (value: boolean) => {
    hidden = value;
    document.dispatchEvent(new Event("visibilitychange"));
  };
  const define = Object.defineProperty;
  Object.defineProperty = function <T>(target: T, key: PropertyKey, descriptor: PropertyDescriptor & ThisType<unknown>): T {
    if (target === (window as unknown) && key === "__VESSA__" && descriptor.value) {
      const bridge = descriptor.value as { invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown> };
      const invoke = bridge.invoke.bind(bridge);
      const override = (host.__vessaAnswers ??= {}) as Record<string, (args: Record<string, unknown>) => unknown>;
      const wrapped = Object.create(bridge) as typeof bridge;
      // The native bridge is frozen: its read-only invoke on the prototype would make a plain
      // assignment fail without a word, so the wrapper is defined as an own property.
      define(wrapped, "invoke", {
        enumerable: true,
        value: (command: string, args: Record<string, unknown> = {}) => {
          calls.push({ command, args, at: performance.now() });
          const answer = override[command];
          return answer ? Promise.resolve(answer(args)) : invoke(command, args);
        },
      });
      descriptor = { ...descriptor, value: wrapped };
    }
    return define(target, key, descriptor) as T;
  } as typeof Object.defineProperty;
}
