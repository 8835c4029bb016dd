// Saves a text through the save dialog in the desktop app, or hands it to the browser as a
// download where there is no dialog. True when saved or handed over, false when the user cancelled.
import { dialogSave, writeTextFile } from "../bridge";
import { saveOrDownload } from "../bridge/page-files";

export function saveTextFile(suggestedName: string, extension: string, text: string): Promise<boolean> {
  const pick = () =>
    dialogSave({
      defaultPath: suggestedName,
      filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
  return saveOrDownload(suggestedName, extension, text, pick, writeTextFile);
}
