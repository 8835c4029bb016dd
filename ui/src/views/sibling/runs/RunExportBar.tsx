// The line over a finished run: which list was tested and when, and copying or exporting its report.
import { useEffect, useState } from "preact/hooks";
import type { SiblingPlatform } from "../../../bridge/sibling";
import type { SiblingTable } from "../../../i18n/sibling/table";
import type { LanguageCode } from "../../../i18n/languages";
import { formatDateTime, pageLocale } from "../../../format/format";
import { Icon } from "../../../theme/icons";
import { reportText, runExportName, runJson, runListName, type RunDescriber } from "./run-record";
import type { CheckRun } from "../../../bridge/types";
import "./runs.css";
import { formatText } from "../../../i18n/dashboard-texts";
import { saveFailureText } from "./save-failure";

export function RunExportBar({ run, texts, language, describe, platform, api }: {
  run: CheckRun;
  texts: SiblingTable;
  language: LanguageCode;
  describe: RunDescriber;
  platform: Pick<SiblingPlatform, "copyText" | "saveFile">;
  api: { writeExport(path: string, contents: string): Promise<unknown> };
}) {
  const [copied, setCopied] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    setCopied(false);
    setFailure(null);
  }, [run.id]);

  const copy = async () => {
    try {
      await platform.copyText(reportText(run, texts, describe));
      setCopied(true);
    } catch {
      // The clipboard refused: nothing to say.
    }
  };

  // A failure is said under the buttons: a browser tab has no system message box.
  const exportAs = async (extension: "txt" | "json") => {
    setFailure(null);
    const contents = extension === "txt" ? reportText(run, texts, describe) : runJson(run);
    try {
      await platform.saveFile(runExportName(run, extension), extension, contents, api.writeExport);
    } catch (error) {
      setFailure(saveFailureText(error, texts));
    }
  };

  return (
    <div class="run-bar">
      <span class="run-bar-when">
        <Icon name="clock" size={14} />
        {/* The list the run tested: the list card above may by now show another one. */}
        <span>{formatText(texts.viewing, { list: runListName(run, texts, language), time: formatDateTime(run.startedAt, pageLocale(language)) })}</span>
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
      {failure !== null && <p class="run-bar-failure toned tone-bad" role="alert">{failure}</p>}
    </div>
  );
}
