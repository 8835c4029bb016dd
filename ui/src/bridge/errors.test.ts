import { describe, expect, it } from "vitest";
import { errorText, toolErrorText } from "./errors";
import { PlatformUnavailableError } from "./platform";

describe("errorText", () => {
  it.each([
    [{ code: "too_many_ports", max: 32 }, "At most 32 ports can be checked at once."],
    [{ code: "cannot_resolve", host: "nowhere.test" }, "Couldn't find an address for nowhere.test."],
    [{ code: "network", detail: "connection refused" }, "Network error (connection refused)."],
    [{ code: "unknown_target", id: "x" }, "Unknown target (x)."],
    [{ code: "no_readings" }, "No readings yet. Try again in a second."],
    // A parameter the error does not carry stays visible as written.
    [{ code: "internal" }, "Something went wrong ({detail})."],
    [{ code: "internal", detail: "" }, "Something went wrong (\u2014)."],
    [{ code: "brand_new" }, "err.brand_new"],
    [new PlatformUnavailableError("Speed test"), "This isn't available on this platform yet."],
    [new Error("socket closed"), "socket closed"],
    [{ message: "denied", name: "Other" }, "denied"],
    ["Command nope not found", "Command nope not found"],
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
  ])("%j reads %j", (error, text) => {
    expect(errorText(error)).toBe(text);
  });

  it("a code wins over a message", () => {
    expect(errorText({ code: "no_ports", message: "raw" })).toBe("Enter at least one port.");
  });
});

describe("toolErrorText", () => {
  it.each([
    ["plain text", "plain text"],
    [{ message: "m", code: "c" }, "m"],
    [{ code: "cannot_resolve", host: "h" }, "cannot_resolve"],
    [{ other: 1 }, '{"other":1}'],
    [new Error("boom"), "boom"],
    [7, "7"],
  ])("%j reads %j", (error, text) => {
    expect(toolErrorText(error)).toBe(text);
  });

  it("an object that cannot be written as JSON shows its text form", () => {
    const looped: Record<string, unknown> = {};
    looped.self = looped;
    expect(toolErrorText(looped)).toBe("[object Object]");
  });
});

describe("PlatformUnavailableError", () => {
  it("names the feature", () => {
    const error = new PlatformUnavailableError("Speed test");
    expect(error.name).toBe("PlatformUnavailableError");
    expect(error.message).toBe("Speed test isn't available on this platform yet.");
  });
});
