// The question after a run whether to share its result. Either share button first shows the
// report the native side built, in words and, on request, as the data sent; only "Send" queues
// and sends it.
import { useEffect, useRef, useState } from "preact/hooks";
import type { ShareableRun, SharedReport } from "../../../bridge/types";
import type { SiblingTable, ScopeCode, VerdictCode } from "../../../i18n/sibling/table";
import { Icon } from "../../../theme/icons";
import { enqueueReport, setShareConsent, type ShareApi } from "./share-queue";
import { ShareNoticeLine } from "./ShareNoticeLine";
import { useShareState } from "./use-share";
import "./share.css";

type Stage = { step: "ask" } | { step: "preview"; report: SharedReport; always: boolean } | { step: "done" };

export function SharePrompt({ api, run, first, texts, resultsPageUrl, openUrl, onClose }: {
  api: ShareApi;
  run: ShareableRun;
  // The first prompt ever shown has a heading and two buttons.
  first: boolean;
  texts: SiblingTable;
  resultsPageUrl: string | null;
  openUrl: (url: string) => void;
  onClose: () => void;
}) {
  const [stage, setStage] = useState<Stage>({ step: "ask" });
  const box = useRef<HTMLElement>(null);
  const { notice } = useShareState();
  const ask = texts.share.ask;

  useEffect(() => {
    // Smoothly, unless the user asked for less motion.
    const still = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;
    box.current?.scrollIntoView?.({ behavior: still ? "auto" : "smooth", block: "center" });
  }, []);

  const preview = async (always: boolean) => {
    try {
      const report = await api.sharePreview({ ...run, app: "vessa" });
      setStage({ step: "preview", report, always });
    } catch {
      // No report could be built: nothing to show or send.
    }
  };

  const send = (report: SharedReport, always: boolean) => {
    if (always) setShareConsent(true);
    setStage({ step: "done" });
    void enqueueReport(api, report);
  };

  if (stage.step === "done") {
    // Nothing was sent when the build has no report service: no check mark for that.
    const noService = notice?.kind === "noService";
    return (
      <section class="share-prompt vessa-card" ref={box} aria-live="polite">
        <div class="share-done">
          <Icon name={noService ? "alert" : "check"} size={16} class={noService ? "toned tone-warn" : "toned tone-good"} />
          <span class="share-done-text">{noService ? texts.share.noService : ask.thanks}</span>
          <button type="button" class="btn btn-ghost btn-icon" title={texts.close} aria-label={texts.close} onClick={onClose}>
            <Icon name="close" size={14} />
          </button>
        </div>
        <ShareNoticeLine texts={texts} only="dropped" />
        {resultsPageUrl && (
          <button type="button" class="share-link" onClick={() => openUrl(resultsPageUrl)}>{ask.seeAll}</button>
        )}
      </section>
    );
  }

  if (stage.step === "preview") {
    return (
      <section class="share-prompt vessa-card" ref={box} aria-labelledby="share-preview-title">
        <p id="share-preview-title" class="share-preview-title">{texts.share.preview}</p>
        <ReportPreview report={stage.report} texts={texts} />
        <div class="share-buttons">
          <button type="button" class="btn btn-primary" onClick={() => send(stage.report, stage.always)}>{texts.share.send}</button>
          <button type="button" class="btn" onClick={onClose}>{ask.notNow}</button>
        </div>
      </section>
    );
  }

  return (
    <section class="share-prompt vessa-card" ref={box} aria-labelledby={first ? "share-ask-title" : undefined}>
      {first && (
        <h3 id="share-ask-title" class="share-ask-title">
          <Icon name="shieldCheck" size={16} />
          <span>{ask.title}</span>
        </h3>
      )}
      <p class="share-reason">{ask.reason}</p>
      <div class="share-buttons">
        {first ? (
          <button type="button" class="btn btn-primary" onClick={() => void preview(false)}>{ask.sendThis}</button>
        ) : (
          <>
            <button type="button" class="btn btn-primary" onClick={() => void preview(true)}>{ask.always}</button>
            <button type="button" class="btn" onClick={() => void preview(false)}>{ask.onlyThis}</button>
          </>
        )}
        <button type="button" class="btn btn-ghost" onClick={onClose}>{ask.notNow}</button>
      </div>
    </section>
  );
}

const textOf = (value: unknown) => (typeof value === "string" || typeof value === "number" ? String(value) : null);

// The report in words: the app and day, the network, the internet's scope and each site's verdict;
// the data itself behind a disclosure.
function ReportPreview({ report, texts }: { report: SharedReport; texts: SiblingTable }) {
  const network = [textOf(report.country) ?? "??", textOf(report.asn) && `AS${textOf(report.asn)}`, textOf(report.networkName)]
    .filter((part) => part)
    .join(" · ");
  const scope = typeof report.scope === "string" ? texts.scope[report.scope as ScopeCode]?.[0] : undefined;
  const sites = Array.isArray(report.sites) ? report.sites : [];
  return (
    <div class="share-preview">
      <p class="share-preview-meta muted" dir="ltr">{[textOf(report.app), textOf(report.appVersion), textOf(report.day)].filter((part) => part).join(" · ")}</p>
      <dl class="share-preview-facts">
        <dt>{texts.connection}</dt>
        <dd><bdi dir="ltr">{network}</bdi></dd>
        {scope !== undefined && (
          <>
            <dt>{texts.internet}</dt>
            <dd>{scope}</dd>
          </>
        )}
      </dl>
      <ul class="share-preview-sites">
        {sites.map((entry, index) => {
          const site = (entry ?? {}) as { site?: unknown; verdict?: unknown };
          const verdict = textOf(site.verdict);
          return (
            <li key={index}>
              <bdi dir="ltr">{textOf(site.site) ?? "?"}</bdi>
              <span class="muted">{verdict === null ? "\u2014" : texts.verdict[verdict as VerdictCode] ?? verdict}</span>
            </li>
          );
        })}
      </ul>
      <details class="share-preview-data">
        <summary>{texts.share.previewData}</summary>
        <pre class="pd-pre" dir="ltr" tabIndex={0}>{JSON.stringify(report, null, 2)}</pre>
      </details>
    </div>
  );
}
