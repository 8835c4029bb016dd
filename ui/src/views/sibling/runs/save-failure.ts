// The text of a failed export: a sentence when the program has no folder to save in, else the
// failure's own text.
import { SAVE_FOLDER_MISSING } from "../../../bridge/errors";
import { dashboardText, formatText } from "../../../i18n/dashboard-texts";
import type { SiblingTable } from "../../../i18n/sibling/table";
import { errorMessage } from "../share/share-queue";

export function saveFailureText(error: unknown, texts: SiblingTable): string {
  if (error === SAVE_FOLDER_MISSING) return dashboardText().table.saveFolderMissing;
  return formatText(texts.exportFailed, { error: errorMessage(error) });
}
