// Writes a text file at a path the user picked in the save dialog. Loaded separately, on first
// use: the body is the text's UTF-8 bytes and the path travels in a request header.
import type { Transport } from "./transport";

export async function writeTextFileWith(transport: Transport, path: string, text: string): Promise<void> {
  await transport.invokeBytes("plugin:fs|write_text_file", new TextEncoder().encode(text), {
    path: encodeURIComponent(path),
    options: JSON.stringify({}),
  });
}
