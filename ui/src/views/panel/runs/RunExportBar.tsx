// The line over a finished run: when it was tested, and copying or exporting its report.
import { useEffect, useState } from "preact/hooks";
import type { SiblingPlatform } from "../../../bridge/sibling";
import type { PanelTable } from "../../../i18n/panel/table";
import type { LanguageCode } from "../../../i18n/languages";
import { formatDateTime, pageLocale } from "../../../format/format";
import { Icon } from "../../../theme/icons";
import { errorMessage } from "../share/share-queue";
import { reportText, runExportName, runJson, type CheckRun, type RunDescriber } from "./run-record";
import "./runs.css";
import { formatText } from "../../../i18n/dashboard-texts";

export function RunExportBar({ run, texts, language, describe, platform, api }: {
  run: CheckRun;
  texts: PanelTable;
  language: LanguageCode;
  describe: RunDescriber;
  platform: Pick<SiblingPlatform, "copyText" | "pickSavePath">;
  api: { writeExport(path: string, contents: string): Promise<unknown> };
}) {
  const [copied, setCopied] = useState(false);
  useEffect(() => setCopied(false), [run.id]);

  const copy = async () => {
    try {
      await platform.copyText(reportText(run, texts, describe));
      setCopied(true);
    } catch {
      // The clipboard refused: nothing to say.
    }
  };

  const exportAs = async (extension: "txt" | "json") => {
    const path = await platform.pickSavePath(runExportName(run, extension), extension).catch(() => null);
    if (!path) return;
    const contents = extension === "txt" ? reportText(run, texts, describe) : runJson(run);
    try {
      await api.writeExport(path, contents);
    } catch (error) {
      window.alert(errorMessage(error));
    }
  };

  return (
    <div class="run-bar">
      <span class="run-bar-when">
        <Icon name="clock" size={14} />
        <span>{formatText(texts.viewing, { time: formatDateTime(run.startedAt, pageLocale(language)) })}</span>
      </span>
      <span class="run-bar-buttons">
        <button type="button" class="btn" onClick={() => void copy()}>
          <Icon name={copied ? "check" : "copy"} size={14} />
          <span>{copied ? texts.copied : texts.copyReport}</span>
        </button>
        <button type="button" class="btn" onClick={() => void exportAs("txt")}>
          <Icon name="download" size={14} />
          <span>{texts.exportText}</span>
        </button>
        <button type="button" class="btn" onClick={() => void exportAs("json")}>
          <Icon name="download" size={14} />
          <span>{texts.exportJson}</span>
        </button>
      </span>
    </div>
  );
}
