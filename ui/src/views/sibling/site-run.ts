// A run of site checks: four sites at a time, with the network context, the connectivity scope,
// the DNS interception report and the hold tests beside them. The run record is updated in place
// while it goes; readers are told after each change.
import { build } from "../../bridge/platform";
import type { Assessment, CheckRun, Controls, InterceptionReport, NetworkContext, SiteEntry, SiteReport } from "../../bridge/types";
import { isBuiltinCountry } from "./list-store";
import { createStore, type ReadableStore } from "../../state/store";

export const APP_KEY = "vessa";

// The sibling's public page of everyone's shared results on the maker's web site; none in a
// build without that site (which then has no report service either).
export function resultsPageUrl(): string | null {
  const origin = build().makerOrigin;
  return origin === null ? null : `${origin}/kestrelin`;
}
const CHECK_WORKERS = 4;

// The native calls a run makes.
export interface RunApi {
  checkSite(site: string): Promise<SiteReport>;
  networkContext(): Promise<NetworkContext>;
  checkConnectivity(country: string, controls: Controls | null): Promise<Assessment>;
  dnsInterception(): Promise<InterceptionReport>;
  saveRun(run: CheckRun): Promise<unknown>;
  customControls(): Promise<Controls | null>;
}

// The hold tests of a run (they store their reports in `run.holds`); `changed` redraws.
export type HoldStep = (run: CheckRun, changed: () => void) => Promise<void>;

export interface RunOptions {
  listId: string;
  listName: string;
  holdOnly?: boolean;
}

export interface RunState {
  run: CheckRun | null;
  busy: boolean;
  // Sites whose check is under way.
  checking: ReadonlySet<string>;
  // Bumped on every change, so that views can tell a changed run from the same one.
  version: number;
}

export class SiteRunner implements ReadableStore<RunState> {
  private readonly state = createStore<RunState>({ run: null, busy: false, checking: new Set(), version: 0 });
  private stopRequested = false;
  private readonly finishedListeners = new Set<(run: CheckRun) => void>();
  private readonly startedListeners = new Set<(run: CheckRun) => void>();
  private holdStep: HoldStep | null = null;

  constructor(private readonly api: RunApi, private readonly now: () => number = Date.now) {}

  get(): RunState {
    return this.state.get();
  }

  subscribe(listener: () => void): () => void {
    return this.state.subscribe(listener);
  }

  // Events, not state: told when a run starts (before its first check) and once it is saved.
  onStarted(listener: (run: CheckRun) => void): () => void {
    this.startedListeners.add(listener);
    return () => this.startedListeners.delete(listener);
  }

  onFinished(listener: (run: CheckRun) => void): () => void {
    this.finishedListeners.add(listener);
    return () => this.finishedListeners.delete(listener);
  }

  setHoldStep(step: HoldStep | null): void {
    this.holdStep = step;
  }

  // Shows a stored run (from History); ignored while a run is going.
  show(run: CheckRun | null): void {
    if (this.get().busy) return;
    this.set({ run, checking: new Set() });
  }

  stop(): void {
    this.stopRequested = true;
  }

  async start(sites: readonly SiteEntry[], options: RunOptions): Promise<void> {
    if (this.get().busy || sites.length === 0) return;
    this.stopRequested = false;
    const startedAt = this.now();
    const run: CheckRun = {
      id: String(startedAt),
      app: APP_KEY,
      startedAt,
      finishedAt: null,
      appVersion: build().version,
      country: !options.holdOnly && isBuiltinCountry(options.listId) ? options.listId : "OTHER",
      listName: options.listName,
      network: null,
      connectivity: null,
      dns: null,
      sites: sites.map((entry) => ({ ...entry })),
      results: [],
      ...(options.holdOnly ? { local: true } : {}),
    };
    this.set({ run, busy: true, checking: new Set() });
    for (const listener of [...this.startedListeners]) listener(run);

    const changed = () => this.set({});
    const holds = this.holdStep ? this.holdStep(run, changed).catch(() => undefined) : Promise.resolve();
    const context = this.contextSteps(run, changed);
    let next = 0;
    const worker = async () => {
      while (!this.stopRequested && next < run.sites.length) {
        const site = run.sites[next++].site;
        this.set({ checking: new Set(this.get().checking).add(site) });
        try {
          run.results.push(await this.api.checkSite(site));
        } catch {
          // The site keeps no result; its row reads "—" after the run.
        }
        const checking = new Set(this.get().checking);
        checking.delete(site);
        this.set({ checking });
      }
    };
    await Promise.all(Array.from({ length: CHECK_WORKERS }, worker));
    // Stopped with sites never taken: the record says so, so that it is never read as a whole test.
    if (next < run.sites.length) run.stopped = true;
    await context;
    await holds;

    for (const result of run.results) {
      const hold = run.holds?.[result.site];
      if (hold && hold.result !== undefined) result.hold = hold.result;
    }
    run.finishedAt = this.now();
    try {
      await this.api.saveRun(run);
    } catch {
      // The run stays shown; it is only not kept.
    }
    this.set({ busy: false });
    for (const listener of [...this.finishedListeners]) listener(run);
  }

  private async contextSteps(run: CheckRun, changed: () => void): Promise<void> {
    const network = this.api.networkContext().then(
      (context) => {
        run.network = context;
        changed();
      },
      () => undefined,
    );
    const controls = await this.api.customControls().catch(() => null);
    const dns = this.api.dnsInterception().then(
      (report) => {
        run.dns = report;
        changed();
      },
      () => undefined,
    );
    await network;
    const connectivity = this.api.checkConnectivity(run.network?.country ?? "", controls).then(
      (assessment) => {
        run.connectivity = assessment;
        changed();
      },
      () => undefined,
    );
    await Promise.all([dns, connectivity]);
  }

  private set(change: Partial<RunState>): void {
    this.state.update((state) => ({ ...state, ...change, version: state.version + 1 }));
  }
}
