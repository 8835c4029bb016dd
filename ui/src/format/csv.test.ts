import { describe, expect, it } from "vitest";
import { csvField } from "./csv";

describe("CSV cells", () => {
  it.each([
    ["", ""],
    ["example.com", "example.com"],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ["two\nlines", '"two\nlines"'],
    [" padded ", " padded "],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ["+1", "'+1"],
    ["-2", "'-2"],
    ["@SUM(A1)", "'@SUM(A1)"],
    ["\t=1+2", "'\t=1+2"],
    ["\r=1+2", "\"'\r=1+2\""],
    ["a=b", "a=b"],
  ])("%j is written %j", (text, field) => expect(csvField(text)).toBe(field));
});
