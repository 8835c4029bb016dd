// A native side for tests: records what the page sends, lets a test answer calls and listener
// registrations when it chooses, and emits events.
import { setPlatform, type Platform, type RunMode } from "../bridge/platform";
import type { Transport, Unlisten } from "../bridge/transport";
import type { AndroidHost } from "../bridge/android-host";

interface PendingCall {
  command: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

export class FakeNative {
  // Everything the page did, in order: "listen:EVENT", "unlisten:EVENT", "invoke:COMMAND".
  readonly log: string[] = [];
  readonly calls: PendingCall[] = [];
  readonly channels = new Map<string, (message: unknown) => void>();
  // When false, listener registrations wait for `registerListeners()`.
  autoRegister = true;
  // Commands answered at once with these values.
  readonly answers = new Map<string, unknown>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private readonly waiting: (() => void)[] = [];
  private nextChannel = 1;

  // What the stand-in program says of its build.
  build = { version: "0.9.98", makerOrigin: "https://tavrin.app" as string | null };

  transport(label = "main", inTab = false): Transport {
    return {
      label,
      inTab,
      build: this.build,
      invoke: (command, args = {}) => {
        this.log.push(`invoke:${command}`);
        return new Promise((resolve, reject) => {
          if (this.answers.has(command)) resolve(this.answers.get(command));
          else this.calls.push({ command, args, resolve, reject });
        });
      },
      listen: (event, handler) => {
        this.log.push(`listen:${event}`);
        const register = (): Unlisten => {
          const set = this.listeners.get(event) ?? new Set();
          set.add(handler);
          this.listeners.set(event, set);
          return () => {
            this.log.push(`unlisten:${event}`);
            set.delete(handler);
          };
        };
        if (this.autoRegister) return Promise.resolve(register());
        return new Promise((resolve) => this.waiting.push(() => resolve(register())));
      },
      channel: (handler) => {
        const reference = `__CHANNEL__:${this.nextChannel++}`;
        this.channels.set(reference, handler);
        return reference;
      },
      closeChannel: (reference) => {
        this.channels.delete(reference);
      },
    };
  }

  registerListeners(): void {
    for (const register of this.waiting.splice(0)) register();
  }

  emit(event: string, payload: unknown): void {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  call(command: string): PendingCall {
    const found = this.calls.find((call) => call.command === command);
    if (!found) throw new Error(`no call of ${command}; log: ${this.log.join(", ")}`);
    return found;
  }

  commands(): string[] {
    return this.log.filter((entry) => entry.startsWith("invoke:")).map((entry) => entry.slice(7));
  }
}

// `inTab`: the page is a browser tab of the program without a display.
export function useDesktop(label = "main", inTab = false): FakeNative {
  const native = new FakeNative();
  setPlatform({ mode: "desktop", label, transport: native.transport(label, inTab), android: null });
  return native;
}

export function useMode(mode: Exclude<RunMode, "desktop">, android: AndroidHost | null = null): void {
  const platform: Platform = { mode, label: "main", transport: null, android };
  setPlatform(platform);
}

// Lets pending promise callbacks run.
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
