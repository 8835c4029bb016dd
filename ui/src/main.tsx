// Start of the page script.
import { render } from "preact";
import { App } from "./App";
import { platform } from "./bridge";
import { startPreferences } from "./preferences";
import { rootViewFor, usesOverlayMode } from "./roots";
import "./styles/theme.css";
import "./styles/keyboard.css";
import "./styles/narrow.css";

startPreferences();
const { label } = platform();
const root = rootViewFor(label);
if (usesOverlayMode(root)) document.documentElement.classList.add("overlay-mode");
const element = document.getElementById("root");
if (element) render(<App root={root} />, element);
