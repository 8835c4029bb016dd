import { describe, expect, it } from "vitest";
import { lazyTable, type LanguageFile, type LanguageModule } from "./language-files";

// A table folder as the bundler's lazy glob gives it, counting each fetch; "de" fails `failures` times first.
function folder(failures = 0) {
  const fetched: string[] = [];
  let failing = failures;
  const module = (code: string) => () => {
    fetched.push(code);
    if (code === "de" && failing-- > 0) return Promise.reject(new Error("not served"));
    return Promise.resolve<LanguageModule<{ hello: string }>>({ texts: { hello: `hello in ${code}` }, partial: code === "fa" });
  };
  return {
    fetched,
    modules: { "./t/en.ts": module("en"), "./t/de.ts": module("de"), "./t/fa.ts": module("fa"), "./t/xx.ts": module("xx") },
  };
}

describe("a table's languages fetched on demand", () => {
  it("fetches nothing until a language is asked for, then that language once", async () => {
    const { fetched, modules } = folder();
    const added: LanguageFile<{ hello: string }>[] = [];
    const table = lazyTable(modules, (file) => added.push(file));
    expect(fetched).toEqual([]);
    await Promise.all([table.load("de"), table.load("de")]);
    await table.load("de");
    expect(fetched).toEqual(["de"]);
    expect(added).toEqual([{ code: "de", partial: false, texts: { hello: "hello in de" } }]);
    await table.load("fa");
    expect(table.loaded().map((file) => [file.code, file.partial])).toEqual([["de", false], ["fa", true]]);
  });

  it("never fetches English (in the main script) nor a file that is not one of the page's languages", async () => {
    const { fetched, modules } = folder();
    const table = lazyTable(modules, () => undefined);
    await table.load("en");
    await table.load("ru");
    expect(fetched).toEqual([]);
    expect(table.loaded()).toEqual([]);
  });

  it("tries a file that could not be fetched again on the next request", async () => {
    const { fetched, modules } = folder(1);
    const added: string[] = [];
    const table = lazyTable(modules, (file) => added.push(file.code));
    await expect(table.load("de")).rejects.toThrow("not served");
    expect(added).toEqual([]);
    await table.load("de");
    expect(fetched).toEqual(["de", "de"]);
    expect(added).toEqual(["de"]);
  });
});
