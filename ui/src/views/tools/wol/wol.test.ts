import { describe, expect, it } from "vitest";
import { buildRequest, hasTwelveHexDigits, saveComputer, wolErrorText } from "./wol";

describe("Wake-on-LAN", () => {
  const saved = [
    { name: "Office", mac: "AA:BB:CC:DD:EE:FF", broadcast: "" },
    { name: "NAS", mac: "00:11:22:33:44:55", broadcast: "192.168.1.255" },
  ];

  it.each([
    ["aa-bb-cc-dd-ee-ff", "", "keeps both", ["AA:BB:CC:DD:EE:FF", "00:11:22:33:44:55", "aa-bb-cc-dd-ee-ff"]],
    ["aa:bb:cc:dd:ee:ff", "", "replaces and moves last", ["00:11:22:33:44:55", "aa:bb:cc:dd:ee:ff"]],
  ])("saving %s %s", (mac, name, _what, macs) => {
    expect(saveComputer(saved, mac, name, "")!.map((entry) => entry.mac)).toEqual(macs);
  });

  it("names an entry by its MAC when no name is given and trims the fields", () => {
    expect(saveComputer([], " aabb.ccdd.eeff ", "  ", " 192.168.1.255 ")).toEqual([
      { name: "aabb.ccdd.eeff", mac: "aabb.ccdd.eeff", broadcast: "192.168.1.255" },
    ]);
    expect(saveComputer([], "aa:bb", "Den PC", "")).toBeNull();
  });

  it.each([
    ["AA:BB:CC:DD:EE:F", false],
    ["AABBCCDDEEFF", true],
    ["aa bb cc dd ee ff", true],
    ["AA:BB:CC:DD:EE:FF:00", false],
    ["GG:BB:CC:DD:EE:FF", false],
  ])("%s has 12 hex digits: %s", (mac, valid) => {
    expect(hasTwelveHexDigits(mac)).toBe(valid);
  });

  it.each([
    [" AA:BB:CC:DD:EE:FF ", " ", 9, "", { mac: "AA:BB:CC:DD:EE:FF", broadcast: null, port: 9, secureOn: null }],
    ["AA:BB:CC:DD:EE:FF", " 192.168.1.255", 7, " 01:02:03:04:05:06 ",
      { mac: "AA:BB:CC:DD:EE:FF", broadcast: "192.168.1.255", port: 7, secureOn: "01:02:03:04:05:06" }],
  ])("request from %j", (mac, broadcast, port, secureOn, request) => {
    expect(buildRequest(mac, broadcast, port, secureOn)).toEqual(request);
  });

  it.each([
    ["bad_mac", "That MAC address is not valid"],
    ["bad_broadcast", "That broadcast address is not valid"],
    ["bad_secure_on", "The SecureOn password must be"],
    ["send_failed", "The packet could not be sent."],
    ["tool_wol_send needs the Vessa desktop app.", "The packet could not be sent."],
  ])("error %s", (code, text) => {
    expect(wolErrorText(code)).toContain(text);
  });
});
