import { describe, expect, it } from "vitest";
import {
  byteText, cgnatNote, makerText, mappingLine, rateText, routerRows, routerTitle, serviceNames, shownKind, sortDevices, uptimeText,
  type Device, type RouterInfo,
} from "./lan-devices";

function device(ip: string, overrides: Partial<Device> = {}): Device {
  return { ip, name: null, nameSource: null, kind: "unknown", vendor: null, model: null, workgroup: null, ports: [], services: [], ms: null, isSelf: false, isGateway: false, ...overrides };
}

function router(overrides: Partial<RouterInfo> = {}): RouterInfo {
  return {
    friendlyName: null, manufacturer: null, modelName: null, externalIp: null, externalPrivate: null, externalCgnatRange: null,
    status: null, uptimeS: null, linkType: null, maxDownBps: null, maxUpBps: null, bytesSent: null, bytesReceived: null,
    mappings: [], mappingsError: null, ...overrides,
  };
}

describe("the devices on this network", () => {
  it("sorts addresses by their numbers, a part that is not a number counting as 0", () => {
    const sorted = sortDevices([device("192.168.1.10"), device("192.168.1.9"), device("192.168.1.x"), device("10.0.0.200")]);
    expect(sorted.map((d) => d.ip)).toEqual(["10.0.0.200", "192.168.1.x", "192.168.1.9", "192.168.1.10"]);
  });

  it.each([
    [{ kind: "phone" }, "phone"],
    [{ kind: "phone", isGateway: true }, "router"],
    [{ kind: "toaster" }, "unknown"],
    [{ kind: "constructor" }, "unknown"],
  ])("kind of %j", (fields, kind) => {
    expect(shownKind(device("192.168.1.2", fields))).toBe(kind);
  });

  it("names services once each and keeps unknown ones", () => {
    expect(serviceNames(["homekit", "hap", "airplay", "_custom"])).toBe("HomeKit, AirPlay, _custom");
  });

  it.each([
    [{ vendor: "Acme", model: "X1" }, "Acme · X1"],
    [{ vendor: "Acme", model: "Acme" }, "Acme"],
    [{ vendor: null, model: "X1" }, "X1"],
  ])("maker of %j", (fields, text) => {
    expect(makerText(fields)).toBe(text);
  });

  it.each([
    [2_500_000, "2.5 MB"],
    [999, "999 B"],
    [123_456_789, "123 MB"],
    [1e18, "1000 PB"],
  ])("%i bytes read %j", (bytes, text) => {
    expect(byteText(bytes)).toBe(text);
  });

  it.each([
    [1e9, "1 Gbit/s"],
    [2.5e6, "2.5 Mbit/s"],
    [40_000_000, "40 Mbit/s"],
    [512_000, "512 kbit/s"],
  ])("%i bit/s read %j", (bps, text) => {
    expect(rateText(bps)).toBe(text);
  });

  it("reads an uptime of 90,061 seconds as one day, one hour and one minute", () => {
    expect(uptimeText(90_061)).toBe("1 d 1 h 1 min");
  });

  it.each([
    [{ friendlyName: "Acme Router 5", manufacturer: "Acme", modelName: "AR5" }, { title: "Acme Router 5", model: "AR5" }],
    [{ friendlyName: "Home gateway", manufacturer: "Acme", modelName: "Home gateway" }, { title: "Home gateway · Acme", model: null }],
    [{ friendlyName: null, manufacturer: null, modelName: "AR5" }, { title: "AR5", model: "AR5" }],
  ])("router title of %j", (fields, title) => {
    expect(routerTitle(router(fields))).toEqual(title);
  });

  it("lists the router's rows that have values, with the uptime only when connected", () => {
    const rows = routerRows(router({ externalIp: "203.0.113.9", status: "Connected", uptimeS: 3661, maxDownBps: 1e9, bytesSent: 999 }));
    expect(rows.map((row) => [row.label, row.value, row.tone])).toEqual([
      ["Internet address", "203.0.113.9", undefined],
      ["Internet connection", "Connected", "good"],
      ["Connected for", "0 d 1 h 1 min", undefined],
      ["Max link speed", "↓ 1 Gbit/s", undefined],
      ["Traffic so far", "↑ 999 B", undefined],
    ]);
    expect(routerRows(router({ status: "Connecting", uptimeS: 5 })).map((row) => [row.value, row.tone])).toEqual([["Connecting", "warn"]]);
  });

  it.each([
    [{ externalIp: "100.64.3.4", externalCgnatRange: true }, null, "Your router's internet address (100.64.3.4) is not a public address"],
    [{ externalIp: "203.0.113.9" }, "198.51.100.1", "Your router's internet address (203.0.113.9) differs from your public IP (198.51.100.1)"],
    [{ externalIp: "203.0.113.9" }, "203.0.113.9", null],
    [{ externalIp: "203.0.113.9" }, null, null],
    [{ externalPrivate: true }, "198.51.100.1", "Your router's internet address (?) is not a public address"],
  ])("router %j with public address %j", (fields, publicV4, note) => {
    const shown = cgnatNote(router(fields), publicV4);
    if (note === null) expect(shown).toBeNull();
    else expect(shown).toContain(note);
  });

  it("names the scanned device a mapping points at and marks disabled ones", () => {
    const devices = new Map([["192.168.1.20", device("192.168.1.20", { name: "nas" })]]);
    const mapping = { externalPort: 8080, internalClient: "192.168.1.20", internalPort: 80, protocol: "TCP", description: null, enabled: false };
    expect(mappingLine(mapping, devices)).toBe("TCP 8080 → 192.168.1.20:80 (nas)  off");
  });
});
