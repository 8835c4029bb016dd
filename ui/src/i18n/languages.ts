// The interface's languages, in the order of every language menu.
export const LANGUAGES = [
  { code: "en", name: "English", rtl: false },
  { code: "de", name: "Deutsch", rtl: false },
  { code: "fa", name: "فارسی", rtl: true },
  { code: "ar", name: "العربية", rtl: true },
  { code: "zh", name: "中文", rtl: false },
  { code: "ru", name: "Русский", rtl: false },
  { code: "es", name: "Español", rtl: false },
  { code: "tr", name: "Türkçe", rtl: false },
  { code: "fr", name: "Français", rtl: false },
  { code: "pt", name: "Português", rtl: false },
  { code: "id", name: "Bahasa Indonesia", rtl: false },
  { code: "vi", name: "Tiếng Việt", rtl: false },
  { code: "hi", name: "हिन्दी", rtl: false },
  { code: "ur", name: "اردو", rtl: true },
  { code: "uk", name: "Українська", rtl: false },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];
export type LanguagePreference = "system" | LanguageCode;

export function isLanguageCode(value: unknown): value is LanguageCode {
  return LANGUAGES.some((language) => language.code === value);
}

export function isRightToLeft(code: LanguageCode): boolean {
  return LANGUAGES.some((language) => language.code === code && language.rtl);
}

// "system" follows the browser view's preferred languages: the first whose primary subtag is
// one of ours, else English.
export function resolveLanguage(preference: LanguagePreference, preferred: readonly string[]): LanguageCode {
  if (preference !== "system") return preference;
  for (const tag of preferred) {
    const primary = tag.toLowerCase().split("-")[0];
    if (isLanguageCode(primary)) return primary;
  }
  return "en";
}

export function browserLanguages(): readonly string[] {
  if (typeof navigator === "undefined") return [];
  if (navigator.languages && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}
