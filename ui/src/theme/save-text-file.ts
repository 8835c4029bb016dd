// Saves a text through the save dialog in the desktop app, or hands it to the browser as a
// download elsewhere. True when saved or handed over, false when the user cancelled.
import { dialogSave, isDesktop, writeTextFile } from "../bridge";

export async function saveTextFile(suggestedName: string, extension: string, text: string): Promise<boolean> {
  if (isDesktop()) {
    const path = await dialogSave({
      defaultPath: suggestedName,
      filters: [{ name: extension.toUpperCase(), extensions: [extension] }],
    });
    if (!path) return false;
    await writeTextFile(path, text);
    return true;
  }
  const type = extension === "csv" ? "text/csv" : "text/plain";
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = suggestedName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
  return true;
}
