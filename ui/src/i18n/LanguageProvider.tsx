// Wraps every root view: the current language for the views, the document's lang and dir, and
// the tray texts from the main window.
import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useLayoutEffect, useState } from "preact/hooks";
import { sendTrayTexts } from "../bridge";
import { preferences, preferencesStore } from "../preferences";
import { dashboardText, setCurrentLanguage, type DashboardTexts } from "./dashboard-texts";
import { browserLanguages, isRightToLeft, resolveLanguage, type LanguageCode, type LanguagePreference } from "./languages";

export interface Language {
  code: LanguageCode;
  preference: LanguagePreference;
  rtl: boolean;
  dashboard: DashboardTexts;
}

function currentLanguage(): Language {
  const preference = preferences().language;
  const code = resolveLanguage(preference, browserLanguages());
  return { code, preference, rtl: isRightToLeft(code), dashboard: dashboardText(code) };
}

const LanguageContext = createContext<Language>(currentLanguage());

export function useLanguage(): Language {
  return useContext(LanguageContext);
}

export function LanguageProvider({ children }: { children: ComponentChildren }) {
  const [language, setLanguage] = useState(currentLanguage);

  useEffect(() => preferencesStore.subscribe(() => setLanguage(currentLanguage())), []);

  // Set before the views render, so that error texts outside the tree use this language too.
  setCurrentLanguage(language.code);

  useLayoutEffect(() => {
    const root = document.documentElement;
    root.lang = language.code;
    root.dir = language.rtl ? "rtl" : "ltr";
  }, [language.code, language.rtl]);

  // Sent at start and whenever the table changes.
  const table = language.dashboard.table;
  useEffect(() => sendTrayTexts(table), [language.code, table]);

  return <LanguageContext.Provider value={language}>{children}</LanguageContext.Provider>;
}
