// The game-server view's rules and the view against a recording native side.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { type FakeNative } from "../../test-support/fake-native";
import { useMountedRoot } from "../../test-support/mounted-root";
import { customTargetId, distinctAddresses, latencyBand, slugify, sortEndpoints, tileInitials, type GameServerEntry } from "./game-servers";
import { GameServerPing } from "./GameServerPing";

const endpoint = (id: number, label: string, address: string, regionGroup = "eu"): GameServerEntry => ({ id, gameSlug: "dota2", regionGroup, label, address });

describe("game-server rules", () => {
  it.each([
    ["EU West (Frankfurt)", "eu-west-frankfurt"],
    ["  --US East--  ", "us-east"],
    ["Ünïcode ☃", "n-code"],
    ["***", ""],
  ])("the slug of %j is %j", (label, slug) => expect(slugify(label)).toBe(slug));

  it("makes a custom target id from the game and endpoint", () => {
    expect(customTargetId("counter-strike-2", "EU West (Frankfurt)")).toBe("game__counter-strike-2__eu-west-frankfurt");
  });

  it("pings a shared address once, in first-seen order", () => {
    expect(distinctAddresses([endpoint(1, "a", "192.0.2.2"), endpoint(2, "b", "192.0.2.1"), endpoint(3, "c", "192.0.2.2")])).toEqual(["192.0.2.2", "192.0.2.1"]);
  });

  it("puts answered endpoints first by latency and keeps the rest in table order", () => {
    const list = [endpoint(1, "a", "a"), endpoint(2, "b", "b"), endpoint(3, "c", "c"), endpoint(4, "d", "d"), endpoint(5, "e", "b")];
    const results = new Map<string, number | null>([["b", 40], ["c", null], ["d", 12]]);
    expect(sortEndpoints(list, results).map((item) => item.id)).toEqual([4, 2, 5, 1, 3]);
  });

  it.each([
    [80, "good"],
    [80.4, "warn"],
    [150, "warn"],
    [151, "bad"],
    [null, "bad"],
  ])("a latency of %j is %s", (latency, tone) => expect(latencyBand(latency)).toBe(tone));

  it.each([
    ["Counter-Strike 2", "CS"],
    ["Dota 2", "D2"],
    ["Fortnite", "FO"],
    ["League of Legends", "LL"],
    ["call of duty", "CO"],
    ["", "?"],
  ])("the tile of %j reads %j", (name, initials) => expect(tileInitials(name)).toBe(initials));
});

describe("the game-server view", () => {
  const mounted = useMountedRoot("game-server-ping");
  let native: FakeNative;
  let root: HTMLDivElement;
  beforeEach(() => {
    vi.useFakeTimers();
    native = mounted.native();
    root = mounted.root();
  });
  afterEach(() => {
    vi.useRealTimers();
  });
  const flush = () => act(async () => {
    for (let i = 0; i < 6; i++) await Promise.resolve();
  });
  const pending = (command: string) => native.calls.filter((call) => call.command === command);
  const answer = async (command: string, value: unknown) => {
    const call = pending(command)[0];
    native.calls.splice(native.calls.indexOf(call), 1);
    call.resolve(value);
    await flush();
  };
  const settings = (customTargets: unknown[]) => ({
    customTargets, speedTestBytes: 1, hiddenGroups: [], overlay: { enabled: false, opacity: 1, targetId: "wan" },
    widget: { enabled: false, pinned: true, launchAsWidget: false, opacity: 1 },
  });

  it("pings the first game's endpoints every 3 s and adds and removes one as a target", async () => {
    let changed = 0;
    act(() => render(<GameServerPing onTargetsChanged={() => changed++} />, root));
    await answer("list_games", [{ slug: "dota2", name: "Dota 2" }, { slug: "lol", name: "League of Legends" }]);
    await answer("get_settings", settings([]));
    expect(pending("list_game_servers")[0].args).toEqual({ gameSlug: "dota2" });
    await answer("list_game_servers", [endpoint(1, "EU West", "192.0.2.1"), endpoint(2, "US East", "192.0.2.2", "na"), endpoint(3, "EU West 2", "192.0.2.1")]);
    expect(pending("ping_game_servers")[0].args).toEqual({ addresses: ["192.0.2.1", "192.0.2.2"] });
    expect([...root.querySelectorAll(".gsp-latency")].map((cell) => cell.textContent)).toEqual(["…", "…", "…"]);
    await answer("ping_game_servers", [{ address: "192.0.2.1", latencyMs: 120.4 }, { address: "192.0.2.2", latencyMs: 31.6 }]);
    expect([...root.querySelectorAll(".gsp-row")].map((row) => row.textContent)).toEqual(["US East (NA)32ms", "EU West (EU)120ms", "EU West 2 (EU)120ms"]);
    await act(async () => void vi.advanceTimersByTime(3_000));
    expect(pending("ping_game_servers")).toHaveLength(1);

    act(() => root.querySelector<HTMLButtonElement>(".gsp-row .gsp-add")!.click());
    await answer("get_settings", settings([{ id: "mine", label: "Mine", group: "Custom", host: "192.0.2.9", custom: true }]));
    const saved = pending("update_settings")[0].args.settings as { customTargets: unknown[] };
    expect(saved.customTargets).toEqual([
      { id: "mine", label: "Mine", group: "Custom", host: "192.0.2.9", custom: true },
      { id: "game__dota2__us-east", label: "Dota 2 · US East", host: "192.0.2.2", custom: true, group: "Games", probeMethod: "icmp" },
    ]);
    await answer("update_settings", null);
    expect(changed).toBe(1);
    const first = root.querySelector<HTMLButtonElement>(".gsp-row .gsp-add")!;
    expect(first.getAttribute("aria-pressed")).toBe("true");
    act(() => first.click());
    await answer("get_settings", settings(saved.customTargets));
    expect((pending("update_settings")[0].args.settings as { customTargets: { id: string }[] }).customTargets.map((t) => t.id)).toEqual(["mine"]);
  });

  it("says so when there are no games", async () => {
    act(() => render(<GameServerPing />, root));
    pending("list_games")[0].reject("Command list_games not found");
    await flush();
    expect(root.textContent).toContain("No games available yet.");
  });
});
