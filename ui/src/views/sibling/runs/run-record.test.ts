import { describe, expect, it } from "vitest";
import { en as enHD } from "../../../i18n/sibling/en";
import { listExportContents, listExportName, networkLine, reportText, runCounts, runExportName, runListName, type RunDescriber } from "./run-record";
import type { CheckRun } from "../../../bridge/types";

const describe_: RunDescriber = {
  verdictLabel: (verdict) => ({ ok: "opens", ip_blocked: "IP blocked" })[verdict] ?? verdict,
  explain: (result) => `why ${result.site}`,
  internetTitle: () => "Full internet",
  dnsSentence: () => "No one answers DNS in place of the servers you ask.",
};

const run: CheckRun = {
  id: "1772501400000",
  startedAt: Date.UTC(2026, 2, 3, 1, 30),
  finishedAt: Date.UTC(2026, 2, 3, 1, 31),
  appVersion: "0.9.98",
  country: "OTHER",
  network: null,
  sites: [],
  results: [
    { site: "a.example", verdict: "ok" },
    { site: "b.example", verdict: "ip_blocked" },
    { site: "c.example", verdict: "not_found" },
  ],
};

describe("run report and export files", () => {
  it("writes a run without network, assessment or DNS report", () => {
    expect(reportText(run, enHD, describe_).split("\n")).toEqual([
      "Kestrelin (Vessa) 0.9.98",
      "2026-03-03 01:30 UTC",
      "Connection: Unknown network",
      "",
      "a.example  ->  opens",
      "    why a.example",
      "b.example  ->  IP blocked",
      "    why b.example",
      "c.example  ->  not_found",
      "    why c.example",
    ]);
  });

  it("writes the network, the Internet and DNS lines when the run has them", () => {
    const full = { ...run, network: { country: "DE", asn: null, asOrganization: "Telekom" }, connectivity: {}, dns: {} };
    expect(reportText(full, enHD, describe_).split("\n").slice(2, 6)).toEqual([
      "Connection: DE AS? Telekom",
      "Internet: Full internet",
      "DNS: No one answers DNS in place of the servers you ask.",
      "",
    ]);
    expect(networkLine({ ...full, network: { asn: 1 } }, enHD)).toBe("?? · ");
  });

  it("says a stopped run was stopped, before its results", () => {
    expect(reportText({ ...run, stopped: true }, enHD, describe_).split("\n").slice(2, 5)).toEqual([
      "Connection: Unknown network",
      "Stopped before the end: not every site was tested.",
      "",
    ]);
  });

  it("counts open, blocked and other", () => {
    expect(runCounts(run.results)).toEqual({ open: 1, blocked: 1, other: 1 });
  });

  it("names the list: its own name, General for OTHER, else the country", () => {
    expect(runListName({ ...run, listName: "My sites" }, enHD, "en")).toBe("My sites");
    expect(runListName({ ...run, country: "other" }, enHD, "en")).toBe("General");
    expect(runListName({ ...run, country: "IR" }, enHD, "en")).toBe("Iran");
  });

  it.each([
    ["Social networks!", "kestrelin-list-social-networks-20260303.json"],
    ["--", "kestrelin-list-list-20260303.json"],
    ["Новости 24", "kestrelin-list-новости-24-20260303.json"],
  ])("names the export of list %s", (name, file) => {
    expect(listExportName(name, Date.UTC(2026, 2, 3, 23, 59))).toBe(file);
  });

  it("names a run export by its UTC start and writes list files that end in a line feed", () => {
    expect(runExportName(run, "txt")).toBe("kestrelin-2026-03-03-01-30.txt");
    expect(listExportContents("Mine", ["a.example"])).toBe('{\n  "name": "Mine",\n  "sites": [\n    "a.example"\n  ]\n}\n');
  });
});
