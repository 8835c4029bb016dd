// A small stand-in for the site-blocking panel's frame, for browser tests of the views it mounts:
// tabs for Test, History and All results, a run of a few sites or of the typed sites with their
// hold tests, the share prompt after a run, and the docked promotion card. Native commands go
// through the panel's facade to whatever native side the page has.
import { render } from "preact";
import { useState } from "preact/hooks";
import "../../../src/styles/fonts.css";
import "../../../src/styles/theme.css";
import { sibling, siblingPlatform } from "../../../src/bridge/sibling";
import { loadLanguage } from "../../../src/i18n/language-loader";
import { isLanguageCode, isRightToLeft } from "../../../src/i18n/languages";
import { en as enHD } from "../../../src/i18n/sibling/en";
import { HoldLine } from "../../../src/views/sibling/hold/HoldLine";
import { HoldTestView } from "../../../src/views/sibling/hold/HoldTestView";
import { holdOneResult, runHoldQueue } from "../../../src/views/sibling/hold/hold-runs";
import type { CheckRun } from "../../../src/bridge/types";
import type { RunDescriber } from "../../../src/views/sibling/runs/run-record";
import { SavedRunsView } from "../../../src/views/sibling/runs/SavedRunsView";
import { RunExportBar } from "../../../src/views/sibling/runs/RunExportBar";
import { ListTransfer } from "../../../src/views/sibling/runs/ListTransfer";
import { refreshSavedRuns, saveAndList } from "../../../src/views/sibling/runs/saved-runs";
import { ShareView } from "../../../src/views/sibling/share/ShareView";
import { SharePrompt } from "../../../src/views/sibling/share/SharePrompt";
import { afterRunShare, countSharePrompt, sendShareQueue } from "../../../src/views/sibling/share/share-queue";
import { PromoDock } from "../../../src/views/promo/PromoDock";
import "./sibling-harness.css";

const asked = new URLSearchParams(location.search).get("lang") ?? "en";
const language = isLanguageCode(asked) ? asked : "en";
document.documentElement.lang = language;
document.documentElement.dir = isRightToLeft(language) ? "rtl" : "ltr";

const LABELS: Record<string, string> = { ok: "opens", ip_blocked: "IP blocked", tls_blocked: "SNI blocked", dns_poisoned: "fake DNS", not_found: "no such site" };
const describer: RunDescriber = {
  verdictLabel: (verdict) => LABELS[verdict] ?? verdict,
  explain: (result) => (result.verdict === "ok" ? "Opens normally." : "Blocked on this network."),
  internetTitle: () => null,
  dnsSentence: () => null,
};

const platform = siblingPlatform;

const LIST_KEY = "harness.list";
const readList = (): string[] => JSON.parse(localStorage.getItem(LIST_KEY) ?? '["open.example","blocked.example","cut.example"]');

function Harness() {
  const [tab, setTab] = useState<"test" | "history" | "all">("test");
  const [shown, setShown] = useState<CheckRun | null>(null);
  const [busy, setBusy] = useState(false);
  const [prompt, setPrompt] = useState<{ runId: string; first: boolean } | null>(null);
  const [list, setList] = useState(readList);

  const startRun = async (sites: string[], options: { holdOnly: boolean; control?: string | null }) => {
    if (busy) return;
    setBusy(true);
    setPrompt(null);
    const startedAt = Date.now();
    let run: CheckRun = {
      id: String(startedAt), app: "vessa", startedAt, finishedAt: null, appVersion: "0.9.98", country: "OTHER",
      listName: options.holdOnly ? "Test sites longer" : "Harness list", network: null, connectivity: null, dns: null,
      sites: sites.map((site) => ({ site, category: options.holdOnly ? "custom" : "news" })), results: [],
      ...(options.holdOnly ? { local: true } : {}),
    };
    setShown(run);
    const autoSites = options.holdOnly ? sites : await sibling.holdAutoSites().then((auto) => auto.filter((site) => sites.includes(site)), () => []);
    const holds = runHoldQueue(sibling, run.id, autoSites, { keepCooldown: options.holdOnly, control: options.control });
    const network = sibling.networkContext().catch(() => null);
    const queue = [...sites];
    const worker = async () => {
      for (let site = queue.shift(); site !== undefined; site = queue.shift()) {
        try {
          const result = await sibling.checkSite(site);
          run = { ...run, results: [...run.results, result] };
          setShown(run);
        } catch {
          // No result for this site.
        }
      }
    };
    await Promise.all([worker(), worker(), worker(), worker()]);
    const found = await holds;
    run = {
      ...run,
      network: await network,
      holds: found.holds,
      ...(Object.keys(found.compares).length > 0 ? { compares: found.compares } : {}),
      results: run.results.map((result) => (found.holds[result.site] ? { ...result, hold: found.holds[result.site].result ?? null } : result)),
      finishedAt: Date.now(),
    };
    setShown(run);
    await saveAndList(sibling, run);
    setBusy(false);
    if (afterRunShare(sibling, run)) setPrompt({ runId: run.id, first: countSharePrompt() === 0 });
  };

  const tabButton = (id: typeof tab, label: string) => (
    <button type="button" role="tab" aria-selected={tab === id} class={tab === id ? "h-tab h-tab-on" : "h-tab"} onClick={() => setTab(id)}>{label}</button>
  );

  return (
    <div class="h-panel">
      <div class="h-tabs" role="tablist">
        {tabButton("test", "Test")}
        {tabButton("history", "History")}
        {tabButton("all", "All results")}
      </div>
      <div class="h-body">
        {tab === "test" && (
          <div class="h-test">
            <div class="h-left">
              <section class="vessa-card h-list">
                <h2>{`Harness list (${list.length})`}</h2>
                <ListTransfer
                  texts={enHD}
                  api={sibling}
                  platform={platform}
                  list={{ name: "Harness list", sites: list }}
                  targetName="Harness list"
                  append={(sites) => {
                    const fresh = sites.filter((site) => !list.includes(site));
                    const next = [...list, ...fresh];
                    localStorage.setItem(LIST_KEY, JSON.stringify(next));
                    setList(next);
                    return fresh.length;
                  }}
                />
                <button type="button" class="btn btn-primary h-run" disabled={busy} onClick={() => void startRun(list, { holdOnly: false })}>
                  {busy ? "Testing…" : `Test ${list.length} sites`}
                </button>
              </section>
              <HoldTestView language={language} api={sibling} busy={busy} onStart={(sites, control) => void startRun(sites, { holdOnly: true, control })} />
            </div>
            <div class="h-right">
              {shown && prompt?.runId === shown.id && (
                <SharePrompt api={sibling} run={shown} first={prompt.first} texts={enHD} resultsPageUrl="https://maker.example/kestrelin" openUrl={(url) => void siblingPlatform.openUrl(url)} onClose={() => setPrompt(null)} />
              )}
              {shown === null ? (
                <p class="h-empty muted">No test yet</p>
              ) : (
                <>
                  {shown.finishedAt !== null && <RunExportBar run={shown} texts={enHD} language={language} describe={describer} platform={platform} api={sibling} />}
                  <ul class="vessa-card h-results" aria-label="Results">
                    {(shown.sites ?? []).map(({ site }) => {
                      const result = shown.results.find((entry) => entry.site === site);
                      return (
                        <li class="h-row" key={site} data-site={site}>
                          <div class="h-row-head">
                            <span class="ltr h-site">{site}</span>
                            <span class="h-verdict">{result ? describer.verdictLabel(result.verdict) : shown.finishedAt ? "—" : "waiting"}</span>
                          </div>
                          <HoldLine
                            language={language}
                            runId={shown.id}
                            site={site}
                            outcome={result?.hold}
                            report={shown.holds?.[site]}
                            compare={shown.compares?.[site]}
                            canTest={shown.finishedAt !== null && !busy && result !== undefined}
                            onTest={() => void holdOneResult(sibling, shown, site, (id) => (id === shown.id ? shown : null), setShown)}
                          />
                        </li>
                      );
                    })}
                  </ul>
                </>
              )}
            </div>
          </div>
        )}
        {tab === "history" && (
          <SavedRunsView
            api={sibling}
            texts={enHD}
            language={language}
            busy={busy}
            shownRunId={shown?.id ?? null}
            onOpen={(run) => {
              setShown(run);
              setPrompt(null);
              setTab("test");
            }}
            onShownDeleted={() => setShown(null)}
          />
        )}
        {tab === "all" && (
          <ShareView api={sibling} texts={enHD} language={language} verdictLabel={(verdict) => LABELS[verdict]} resultsPageUrl="https://maker.example/kestrelin" openUrl={(url) => void siblingPlatform.openUrl(url)} />
        )}
      </div>
      <PromoDock host={siblingPlatform} language={language} />
    </div>
  );
}

// As the frame does when it is built: list the saved runs and try the share queue once.
void refreshSavedRuns(sibling);
void sendShareQueue(sibling);
// The page fetches a language's tables only when it is shown, as the program's windows do.
const draw = () => render(<Harness />, document.getElementById("root")!);
loadLanguage(language).then(draw, draw);
