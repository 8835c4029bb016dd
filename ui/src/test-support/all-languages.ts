// The tests read every language's tables at once (checks against English, texts a view must
// show); the page itself fetches a language only when a window shows it.
import { loadLanguage } from "../i18n/language-loader";
import { LANGUAGES } from "../i18n/languages";

await Promise.all(LANGUAGES.map(({ code }) => loadLanguage(code)));
