import { afterEach, describe, expect, it } from "vitest";
import { openUrl, writeTextFile } from "./plugins";
import { windowOps } from "./window";
import { setPlatform } from "./platform";
import { settle, useDesktop, useMode } from "../test-support/fake-native";

afterEach(() => setPlatform(undefined));

describe("framework commands", () => {
  it("write a picked file and open addresses with the framework's argument keys", async () => {
    const native = useDesktop();
    native.answers.set("plugin:fs|write_text_file", null);
    await writeTextFile("/home/u/vessa-incidents.csv", "time,target\n");
    void openUrl("https://example.org/");
    await settle();
    expect(native.commands()).toEqual(["plugin:fs|write_text_file", "plugin:opener|open_url"]);
    expect(native.call("plugin:opener|open_url").args).toEqual({ url: "https://example.org/" });
  });

  it("the file write fails without the desktop app", async () => {
    useMode("browser");
    await expect(writeTextFile("/x", "y")).rejects.toThrow();
  });

  it("focus changes of the window arrive as its focus and blur events", async () => {
    const native = useDesktop("widget");
    const seen: boolean[] = [];
    const release = windowOps.onFocusChanged((focused) => seen.push(focused));
    await settle();
    native.emit("window:focus", null);
    native.emit("window:blur", null);
    release();
    native.emit("window:focus", null);
    expect(seen).toEqual([true, false]);
  });
});
