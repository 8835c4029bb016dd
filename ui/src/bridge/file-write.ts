// Writes a text file at a path the user has just picked in the save dialog. Loaded separately,
// the first time a file is written.
import type { Transport } from "./transport";

export async function writeTextFileWith(transport: Transport, path: string, contents: string): Promise<void> {
  await transport.invoke("plugin:fs|write_text_file", { path, contents });
}
