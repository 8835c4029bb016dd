import { describe, expect, it } from "vitest";
import { isRightToLeft, resolveLanguage } from "./languages";

describe("current language", () => {
  it.each([
    [["fil-PH", "ur-PK", "en-US"], "ur"],
    [["pt-BR"], "pt"],
    [["zh-TW", "en"], "zh"],
    [["xx", "yy-ZZ"], "en"],
    [[], "en"],
    [["DE-at"], "de"],
  ])("system with browser languages %j is %s", (preferred, code) => {
    expect(resolveLanguage("system", preferred)).toBe(code);
  });

  it("a chosen language wins over the browser's", () => {
    expect(resolveLanguage("fa", ["en-US"])).toBe("fa");
  });

  it("Persian, Arabic and Urdu read right to left", () => {
    expect(["fa", "ar", "ur", "en", "he"].filter((code) => isRightToLeft(code as never))).toEqual(["fa", "ar", "ur"]);
  });
});
