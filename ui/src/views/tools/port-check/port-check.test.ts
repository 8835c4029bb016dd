import { describe, expect, it } from "vitest";
import { portsToCheck, readPorts, togglePort } from "./port-check";

describe("Port Check's port list", () => {
  it.each([
    ["443, 80, 80, abc, 70000, 0", [443, 80]],
    [" 22 ,, 3389 ", [22, 3389]],
    ["1.5, -3, 65535, 8080x", [65535]],
  ])("%j checks %j", (text, ports) => {
    expect(portsToCheck(text)).toEqual(ports);
  });

  it("sends only the first 32 of forty ports", () => {
    const text = Array.from({ length: 40 }, (_, i) => 1000 + i).join(", ");
    expect(portsToCheck(text)).toEqual(Array.from({ length: 32 }, (_, i) => 1000 + i));
    expect(readPorts(text)).toHaveLength(40);
  });

  it("the SSH chip removes 22 from the starting text and adds it back sorted", () => {
    const once = togglePort("80, 443, 22", 22);
    expect(once).toBe("80, 443");
    expect(togglePort(once, 22)).toBe("22, 80, 443");
    expect(togglePort("abc, 443", 80)).toBe("80, 443");
  });
});
