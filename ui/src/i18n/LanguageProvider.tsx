// Wraps every root view: the current language for the views, the document's lang and dir, and
// the tray texts from the main window. A newly chosen language takes over once its tables have
// arrived (language-loader.ts); the page's start waits for the first one before drawing.
import { createContext, type ComponentChildren } from "preact";
import { useContext, useEffect, useLayoutEffect, useState } from "preact/hooks";
import { sendTrayTexts } from "../bridge";
import { preferences, preferencesStore } from "../preferences";
import { setCurrentLanguage } from "./current-language";
import { dashboardText, type DashboardTexts } from "./dashboard-texts";
import { loadLanguage } from "./language-loader";
import { browserLanguages, isRightToLeft, resolveLanguage, type LanguageCode, type LanguagePreference } from "./languages";

export interface Language {
  code: LanguageCode;
  preference: LanguagePreference;
  rtl: boolean;
  dashboard: DashboardTexts;
}

// The language the stored preference asks for.
export function wantedLanguage(): LanguageCode {
  return resolveLanguage(preferences().language, browserLanguages());
}

function preferredLanguage(): Language {
  const preference = preferences().language;
  const code = wantedLanguage();
  return { code, preference, rtl: isRightToLeft(code), dashboard: dashboardText(code) };
}

// The preferred language, made the window's current one before any view draws in it, so that
// error texts and dates outside the tree use it too.
function adoptLanguage(): Language {
  const language = preferredLanguage();
  setCurrentLanguage(language.code);
  return language;
}

const LanguageContext = createContext<Language>(preferredLanguage());

export function useLanguage(): Language {
  return useContext(LanguageContext);
}

export function LanguageProvider({ children }: { children: ComponentChildren }) {
  const [language, setLanguage] = useState(adoptLanguage);

  useEffect(() => {
    // Only the newest choice is applied, whichever file arrives first. A file that cannot be
    // fetched leaves that language reading English.
    let newest = 0;
    return preferencesStore.subscribe(() => {
      const asked = ++newest;
      const apply = () => {
        if (asked !== newest) return;
        const next = adoptLanguage();
        // The expert flag shares the store: an unchanged language redraws nothing.
        setLanguage((shown) => (shown.code === next.code && shown.preference === next.preference ? shown : next));
      };
      loadLanguage(wantedLanguage()).then(apply, apply);
    });
  }, []);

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
