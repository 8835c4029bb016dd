// The question after a run whether to share its result. Either share button first shows the
// report exactly as the native side built it; only "Send" queues and sends it.
import { useEffect, useRef, useState } from "preact/hooks";
import type { SharedReport } from "../../../bridge/types";
import type { PanelTable } from "../../../i18n/panel/table";
import { Icon } from "../../../theme/icons";
import { enqueueReport, setShareConsent, type ShareApi, type ShareableRun } from "./share-queue";
import { ShareNoticeLine } from "./ShareNoticeLine";
import { useShareState } from "./use-share";
import "./share.css";

type Stage = { step: "ask" } | { step: "preview"; report: SharedReport; always: boolean } | { step: "done" };

export function SharePrompt({ api, run, first, texts, resultsPageUrl, openUrl, onClose }: {
  api: ShareApi;
  run: ShareableRun;
  // The first prompt ever shown has a heading and two buttons.
  first: boolean;
  texts: PanelTable;
  resultsPageUrl: string | null;
  openUrl: (url: string) => void;
  onClose: () => void;
}) {
  const [stage, setStage] = useState<Stage>({ step: "ask" });
  const box = useRef<HTMLElement>(null);
  const { notice } = useShareState();
  const ask = texts.share.ask;

  useEffect(() => {
    box.current?.scrollIntoView?.({ behavior: "smooth", block: "center" });
  }, []);

  const preview = async (always: boolean) => {
    try {
      const report = await api.sharePreview({ ...run, app: "vessa" } as never);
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
    return (
      <section class="share-prompt vessa-card" ref={box} aria-live="polite">
        <div class="share-done">
          <Icon name="check" size={16} class="toned tone-good" />
          <span class="share-done-text">{notice?.kind === "noService" ? texts.share.noService : ask.thanks}</span>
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
        <pre class="pd-pre share-preview" tabIndex={0}>{JSON.stringify(stage.report, null, 2)}</pre>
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
