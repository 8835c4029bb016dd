// The AI services' addresses: the text travels in the query up to 6,000 encoded characters.
import { describe, expect, it } from "vitest";
import { aiPrompt, noteAfterOpen, serviceAddress } from "./ai-handoff";

describe("AI hand-off", () => {
  it("the request is English, names the page's language and ends on the line after ---", () => {
    const prompt = aiPrompt("fa");
    expect(prompt.split("\n").slice(-4)).toEqual(["Reply in this language: fa.", "", "---", ""]);
  });

  it.each([
    ["chatgpt", "a b&c", "https://chatgpt.com/?q=a%20b%26c", true],
    ["claude", "(ok) ~*!'", "https://claude.ai/new?q=(ok)%20~*!'", true],
    ["gemini", "short", "https://gemini.google.com/app", true],
    ["chatgpt", "x".repeat(6000), `https://chatgpt.com/?q=${"x".repeat(6000)}`, true],
    ["chatgpt", "x".repeat(5999) + "é", "https://chatgpt.com/", false],
    ["claude", "y".repeat(6001), "https://claude.ai/new", false],
  ] as const)("%s with %j opens %s", (service, text, url, short) => {
    expect(serviceAddress(service, text)).toEqual({ url, short });
  });

  it.each([
    ["chatgpt", true, true, "ui.ask_ai_opened"],
    ["claude", false, true, "ui.ask_ai_long"],
    ["gemini", false, true, "ui.ask_ai_opened"],
    ["gemini", true, false, "ui.ask_ai_copied"],
  ] as const)("%s (short %s, opened %s) notes %s", (service, short, opened, note) => {
    expect(noteAfterOpen(service, short, opened)).toBe(note);
  });
});
