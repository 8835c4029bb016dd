// The window's current language, for code outside the component tree (error texts, dates and
// numbers, tool texts) and for views that hold a table but not its language. The language
// provider sets it whenever the language changes; everything else only reads it.
import type { LanguageCode } from "./languages";

let current: LanguageCode = "en";

export function currentLanguage(): LanguageCode {
  return current;
}

export function setCurrentLanguage(code: LanguageCode): void {
  current = code;
}
