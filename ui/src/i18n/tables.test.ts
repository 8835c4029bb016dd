// Every language's tables have English's keys, the same placeholders in each detail text, and
// parameterised texts that take the same arguments.
import { describe, expect, it } from "vitest";
import { dashboardTables } from "./dashboard-texts";
import { en as dashboardEn } from "./dashboard/en";
import { toolsTables } from "./tools-texts";
import { en as toolsEn } from "./tools/en";
import { holdTables } from "./hold-texts";
import { en as holdEn } from "./hold/en";
import { panelTables } from "./panel-texts";
import { en as panelEn } from "./panel/en";

const placeholders = (text: string) => [...text.matchAll(/\{([a-z0-9_]+)/g)].map((m) => m[1]).sort();

describe.each(Object.entries(dashboardTables()))("the %s dashboard table", (_code, table) => {
  it("has English's keys with the same kinds of value", () => {
    expect(Object.keys(table!).sort()).toEqual(Object.keys(dashboardEn).sort());
    for (const [key, value] of Object.entries(dashboardEn)) {
      const own = (table as unknown as Record<string, unknown>)[key];
      expect(typeof own, key).toBe(typeof value);
      if (typeof value === "function") expect((own as (...a: unknown[]) => unknown).length, key).toBe(value.length);
    }
  });

  it("has English's detail texts with the same placeholders", () => {
    expect(Object.keys(table!.diagTexts).sort()).toEqual(Object.keys(dashboardEn.diagTexts).sort());
    for (const [key, text] of Object.entries(dashboardEn.diagTexts)) {
      expect(placeholders(table!.diagTexts[key]), key).toEqual(placeholders(text));
    }
  });
});

describe.each(Object.entries(toolsTables()))("the %s tools table", (_code, table) => {
  it("has English's keys and placeholders", () => {
    expect(Object.keys(table!).sort()).toEqual(Object.keys(toolsEn).sort());
    for (const [key, text] of Object.entries(toolsEn)) expect(placeholders(table![key]), key).toEqual(placeholders(text));
  });
});

describe.each(Object.entries(holdTables()))("the %s hold-test table", (_code, table) => {
  // A missing key falls back to English; a key English lacks, or other placeholders, are faults.
  it("has only English's keys, with the same placeholders", () => {
    for (const [key, text] of Object.entries(table!)) {
      expect(Object.keys(holdEn), key).toContain(key);
      expect(placeholders(text), key).toEqual(placeholders((holdEn as Record<string, string>)[key]));
    }
  });
});

describe.each(Object.entries(panelTables()))("the %s panel table", (_code, table) => {
  it("has English's keys and groups with the same kinds of value", () => {
    const shape = (value: unknown): unknown =>
      typeof value === "function" ? `function/${value.length}`
        : Array.isArray(value) ? `array/${value.length}`
          : typeof value === "object" && value !== null ? Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, shape(inner)]))
            : typeof value;
    expect(shape(table)).toEqual(shape(panelEn));
  });
});
