// Handing a redacted report to an AI chat service: the fixed request put before it, and the
// address of each service's chat page, with the text in the query while it is short enough.

export type AiService = "chatgpt" | "claude" | "gemini";

export const AI_SERVICES: readonly { id: AiService; label: string }[] = [
  { id: "chatgpt", label: "ChatGPT" },
  { id: "claude", label: "Claude" },
  { id: "gemini", label: "Gemini" },
];

// Longest encoded text that still travels in the address.
export const SHORT_LIMIT = 6000;

// Always English: the reply language is asked for at its end.
export function aiPrompt(languageCode: string): string {
  return [
    "I ran a network diagnosis on my computer with the Vessa app (by Tavrin). Its full report, with the raw measurements, is below.",
    "Please:",
    "1. Explain in plain words what is wrong with my connection, if anything, and where it most likely is: computer or Wi-Fi, router, internet provider, VPN, DNS, or a site or service.",
    "2. Give concrete steps to fix it, most likely first, for my device and setup.",
    "3. If the app's conclusion looks wrong or incomplete given the raw data, say so and why.",
    "4. Ask me for anything else you need to know.",
    `Reply in this language: ${languageCode}.`,
    "",
    "---",
  ].join("\n") + "\n";
}

export interface ServiceAddress {
  url: string;
  // Whether the text went into the address.
  short: boolean;
}

export function serviceAddress(service: AiService, text: string): ServiceAddress {
  const encoded = encodeURIComponent(text);
  const short = encoded.length <= SHORT_LIMIT;
  switch (service) {
    case "chatgpt":
      return { url: short ? `https://chatgpt.com/?q=${encoded}` : "https://chatgpt.com/", short };
    case "claude":
      return { url: short ? `https://claude.ai/new?q=${encoded}` : "https://claude.ai/new", short };
    case "gemini":
      return { url: "https://gemini.google.com/app", short };
  }
}

// The id of the chooser's note after opening a service.
export function noteAfterOpen(service: AiService, short: boolean, opened: boolean): string {
  if (!opened) return "ui.ask_ai_copied";
  return service === "gemini" || short ? "ui.ask_ai_opened" : "ui.ask_ai_long";
}
