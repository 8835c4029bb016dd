import { afterEach, describe, expect, it } from "vitest";
import { setPlatform } from "./platform";
import { sendTrayTexts, trayTextsFrom } from "./tray";
import { en } from "../i18n/dashboard/en";
import { settle, useDesktop, useMode } from "../test-support/fake-native";

afterEach(() => setPlatform(undefined));

describe("tray texts", () => {
  it("are built from the dashboard table with the shell's placeholders in the tooltip", () => {
    expect(trayTextsFrom(en)).toEqual({
      toggle: "Show / Hide Vessa",
      widget: "Mini widget on / off",
      overlay: "Game overlay on / off",
      quit: "Quit",
      tooltip: "Vessa by Tavrin - {latency} - Score {score}",
      timeout: "Timeout",
    });
  });

  it("are sent by the main window of the desktop app only", async () => {
    for (const label of ["widget", "overlay", "popover", "game-server-ping"]) {
      const native = useDesktop(label);
      sendTrayTexts(en);
      await settle();
      expect(native.commands()).toEqual([]);
    }
    useMode("browser");
    sendTrayTexts(en);
    const native = useDesktop("main");
    sendTrayTexts(en);
    await settle();
    expect(native.calls.map((call) => [call.command, call.args])).toEqual([["set_tray_texts", { texts: trayTextsFrom(en) }]]);
    native.call("set_tray_texts").reject("ignored");
    await settle();
  });
});
