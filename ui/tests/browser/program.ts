// Starts the real program without a display in a fresh home folder and finds the address it
// prints. Runs only inside the test namespace (the program probes its built-in public targets).
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { launchChromium, PAGE_WAIT_MS } from "./chromium";

export interface RunningProgram {
  url: URL;
  home: string;
  saveDir: string;
  urlFor(label: string): string;
  // The address the program prints after a restart: the new process writes to the same output.
  restartedUrl(timeoutMs: number): Promise<URL>;
  stop(): void;
}

export async function startProgram(program: string, env: Record<string, string> = {}): Promise<RunningProgram> {
  const home = mkdtempSync(join(tmpdir(), "vessa-headless-"));
  const saveDir = join(home, "saved");
  mkdirSync(saveDir);
  const dirs = {
    HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_CACHE_HOME: join(home, "cache"),
    XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "runtime"),
  };
  // A runtime folder of its own: without one the program falls back to a folder in /tmp shared by every
  // program of this user, and would hand over to another test's instance.
  mkdirSync(dirs.XDG_RUNTIME_DIR, { mode: 0o700 });
  const child: ChildProcess = spawn(program, [], {
    env: { ...process.env, ...dirs, VESSA_HEADLESS: "1", VESSA_HEADLESS_SAVE_DIR: saveDir, ...env },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  const printed = () => [...output.matchAll(/Open (http:\/\/127\.0\.0\.1:\d+\/\?\S+)/g)].map((match) => new URL(match[1]));
  const url = await new Promise<URL>((found, failed) => {
    const timer = setTimeout(() => failed(new Error(`no address printed; output: ${output}`)), PAGE_WAIT_MS);
    child.stdout!.on("data", (chunk: Buffer) => {
      output += chunk.toString();
      const [first] = printed();
      if (first) {
        clearTimeout(timer);
        found(first);
      }
    });
    child.on("exit", (code) => failed(new Error(`the program ended with ${code}; output: ${output}`)));
  });
  return {
    url,
    home,
    saveDir,
    urlFor(label: string) {
      const address = new URL(url);
      if (label !== "main") address.searchParams.set("label", label);
      return address.toString();
    },
    restartedUrl(timeoutMs: number) {
      return new Promise<URL>((found, failed) => {
        const look = () => {
          const second = printed()[1];
          if (!second) return false;
          clearTimeout(timer);
          child.stdout!.off("data", look);
          found(second);
          return true;
        };
        const timer = setTimeout(() => {
          child.stdout!.off("data", look);
          failed(new Error(`no address printed after a restart; output: ${output}`));
        }, timeoutMs);
        if (!look()) child.stdout!.on("data", look);
      });
    },
    stop() {
      child.kill("SIGTERM");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export interface LiveProgram {
  running(): RunningProgram;
  browser(): BrowserContext;
}

// Inside a describe: starts the program (with `env` added to its environment) and Chromium before
// its tests, and stops both after them.
export function useLiveProgram(program: string, env: Record<string, string> = {}): LiveProgram {
  let running: RunningProgram;
  let browser: BrowserContext;
  let closeBrowser: () => Promise<void>;
  beforeAll(async () => {
    running = await startProgram(program, env);
    ({ browser, close: closeBrowser } = await launchChromium());
  });
  afterAll(async () => {
    await closeBrowser?.();
    running?.stop();
  });
  return { running: () => running, browser: () => browser };
}
