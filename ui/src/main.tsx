// Start of the page script.
import { render } from "preact";
import { App } from "./App";
import { platform } from "./bridge";
import { wantedLanguage } from "./i18n/LanguageProvider";
import { loadLanguage } from "./i18n/language-loader";
import { startPreferences } from "./preferences";
import { rootViewFor, usesOverlayMode } from "./roots";
import { watchMotionPause } from "./theme/motion";
import "./styles/theme.css";
import "./styles/keyboard.css";
import "./styles/narrow.css";

startPreferences();
watchMotionPause();
const { label } = platform();
const root = rootViewFor(label);
if (usesOverlayMode(root)) document.documentElement.classList.add("overlay-mode");
const element = document.getElementById("root");
// The window's language arrives before the first drawing, so a German window never shows English
// first; a file that cannot be fetched leaves the page in English.
const draw = () => element && render(<App root={root} />, element);
loadLanguage(wantedLanguage()).then(draw, draw);
