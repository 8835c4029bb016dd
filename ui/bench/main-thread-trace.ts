// A timeline trace of the page's main thread, for the benchmarks. A long task's wall-clock length
// counts the time its thread waited for a core, so on a busy machine it says more about the machine
// than the page; the trace also holds each task's CPU time (tdur), which does not.
import type { CDPSession, Page } from "playwright-core";

type TraceEvent = { name: string; ph: string; pid: number; tid: number; ts: number; dur?: number; tdur?: number; args?: { name?: string } };

export type MainThreadTask = { wallMs: number; cpuMs: number };

export type MainThreadTrace = {
  // Top-level tasks of the main thread, in the order they ran.
  tasks: MainThreadTask[];
  // CPU time of the rendering steps, summed over the trace.
  styleCpuMs: number;
  layoutCpuMs: number;
  paintCpuMs: number;
};

// The events a scheduler wraps each top-level task in (the names have changed between versions).
const TOP_LEVEL = new Set(["RunTask", "ThreadControllerImpl::RunTask", "ThreadPool_RunTask"]);
const STYLE = new Set(["UpdateLayoutTree", "RecalculateStyles"]);
const LAYOUT = new Set(["Layout"]);
const PAINT = new Set(["PrePaint", "Paint", "Layerize"]);

// Reads the trace's events: only the renderer main threads' complete events count.
export function summariseTrace(events: TraceEvent[]): MainThreadTrace {
  const mainThreads = new Set(events
    .filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain")
    .map((e) => `${e.pid}:${e.tid}`));
  const onMain = events.filter((e) => e.ph === "X" && e.dur !== undefined && mainThreads.has(`${e.pid}:${e.tid}`));
  const byThread = new Map<string, TraceEvent[]>();
  for (const e of onMain.filter((e) => TOP_LEVEL.has(e.name))) {
    const key = `${e.pid}:${e.tid}`;
    const list = byThread.get(key);
    if (list === undefined) byThread.set(key, [e]);
    else list.push(e);
  }
  const tasks: MainThreadTask[] = [];
  for (const list of byThread.values()) {
    // A task run inside another (a nested loop) is part of the outer one.
    let end = -Infinity;
    for (const e of list.sort((a, b) => a.ts - b.ts)) {
      if (e.ts < end) continue;
      end = e.ts + e.dur!;
      tasks.push({ wallMs: e.dur! / 1000, cpuMs: (e.tdur ?? e.dur!) / 1000 });
    }
  }
  const cpu = (names: Set<string>) => onMain.filter((e) => names.has(e.name)).reduce((sum, e) => sum + (e.tdur ?? e.dur!), 0) / 1000;
  return { tasks, styleCpuMs: cpu(STYLE), layoutCpuMs: cpu(LAYOUT), paintCpuMs: cpu(PAINT) };
}

// Starts a trace; the function it returns stops it and reads it.
export async function traceMainThread(page: Page): Promise<() => Promise<MainThreadTrace>> {
  const cdp: CDPSession = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...(value as unknown as TraceEvent[])));
  await cdp.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: {
      recordMode: "recordAsMuchAsPossible",
      includedCategories: ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "__metadata"],
    },
  });
  return async () => {
    const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
    await cdp.send("Tracing.end");
    await complete;
    await cdp.detach();
    return summariseTrace(events);
  };
}

// The longest task by wall-clock length, and the longest by CPU time (not always the same task).
export function longestTasks(tasks: MainThreadTask[]): { byWall: MainThreadTask; byCpu: MainThreadTask } {
  const none = { wallMs: 0, cpuMs: 0 };
  return {
    byWall: tasks.reduce((a, b) => (b.wallMs > a.wallMs ? b : a), none),
    byCpu: tasks.reduce((a, b) => (b.cpuMs > a.cpuMs ? b : a), none),
  };
}
