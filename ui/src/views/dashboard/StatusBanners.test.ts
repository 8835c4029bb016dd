// What the ping-mode banner makes of a failed elevated restart.
import { describe, expect, it } from "vitest";
import { relaunchFailure } from "./StatusBanners";

describe("a failed elevated restart", () => {
  const refusal = "Vessa needs no extra rights on this system: net.ipv4.ping_group_range already lets your group send ICMP echoes without them. Restart Vessa to use them.";
  it.each([
    ["the declined prompt", "cancelled", { kind: "cancelled" }],
    ["an empty text", "", { kind: "cancelled" }],
    ["a failure that is no text", new Error("gone"), { kind: "cancelled" }],
    // pkexec with no polkit service to reach, and with no authentication agent in the session.
    ["no polkit service", "Error getting authority: Error initializing authority: Could not connect: No such file or directory",
      { kind: "no-prompt", details: "Error getting authority: Error initializing authority: Could not connect: No such file or directory" }],
    ["no authentication agent", "Error executing command as another user: No authentication agent found.",
      { kind: "no-prompt", details: "Error executing command as another user: No authentication agent found." }],
    ["the native side's own refusal", refusal, { kind: "refused", reason: refusal }],
    ["a tool's other failure", "setcap: failed to set capabilities on file", { kind: "refused", reason: "setcap: failed to set capabilities on file" }],
  ])("%s", (_case, error, expected) => {
    expect(relaunchFailure(error)).toEqual(expected);
  });
});
