// Saving and opening files from the page. In the desktop app the system's dialogs choose the path
// and the native side writes or reads the file. A browser tab of the program without a display has
// no dialogs: a save goes to the folder the program was told to save in, or else through the
// browser's own download, and a file is opened through the browser's file chooser.
import { NO_DIALOGS } from "./errors";
import { NoNativeSideError, PlatformUnavailableError } from "./platform";

// The dialog cannot be shown here: the text is the browser's to save.
export function noDialogs(error: unknown): boolean {
  return error === NO_DIALOGS || error instanceof NoNativeSideError || error instanceof PlatformUnavailableError;
}

const MIME: Record<string, string> = { csv: "text/csv", json: "application/json" };

// Hands `text` to the browser as a download named `name`.
export function downloadText(name: string, extension: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: MIME[extension] ?? "text/plain" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// Asks for a path (`pick`, null when the user cancelled) and `write`s there; where there is no
// dialog the browser downloads the text as `name`. True when saved or handed over.
export async function saveOrDownload(
  name: string,
  extension: string,
  text: string,
  pick: () => Promise<string | null>,
  write: (path: string, text: string) => Promise<unknown>,
): Promise<boolean> {
  let path: string | null;
  try {
    path = await pick();
  } catch (error) {
    if (!noDialogs(error)) throw error;
    downloadText(name, extension, text);
    return true;
  }
  if (!path) return false;
  await write(path, text);
  return true;
}

// The text of a file the user picks in the browser's file chooser, or null when none was picked.
// A file over `limit` bytes is refused with `tooLarge`, unread. Call it from the click that asks,
// so that the browser lets the chooser open.
export function chooseTextFileInBrowser(accept: string[], limit: number, tooLarge: string): Promise<string | null> {
  return new Promise((resolve, reject) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept.map((extension) => `.${extension}`).join(",");
    input.addEventListener("cancel", () => resolve(null));
    input.addEventListener("change", () => {
      const file = input.files?.[0];
      if (!file) return resolve(null);
      if (file.size > limit) return reject(tooLarge);
      file.text().then(resolve, (error: unknown) => reject(error instanceof Error ? error.message : String(error)));
    });
    input.click();
  });
}
