// Messages of the tools table: plain placeholders {name}, and {name, plural, ...} or
// {name, select, ...} choices. Two apostrophes stand for one; an apostrophe before a brace quotes
// text up to the next apostrophe.

type Part =
  | { kind: "text"; text: string }
  | { kind: "value"; name: string }
  | { kind: "pound" }
  | { kind: "choice"; name: string; type: "plural" | "select"; cases: Map<string, Part[]> };

const cache = new Map<string, Part[]>();

class Reader {
  index = 0;
  constructor(readonly text: string) {}
  get done() {
    return this.index >= this.text.length;
  }
  peek() {
    return this.text[this.index];
  }
  skipSpace() {
    while (!this.done && /\s/.test(this.peek())) this.index++;
  }
  word(): string {
    this.skipSpace();
    const start = this.index;
    while (!this.done && !/[\s,{}]/.test(this.peek())) this.index++;
    return this.text.slice(start, this.index);
  }
}

function parseParts(reader: Reader, inChoice: boolean, inPlural: boolean): Part[] {
  const parts: Part[] = [];
  let text = "";
  const flush = () => {
    if (text) parts.push({ kind: "text", text });
    text = "";
  };
  while (!reader.done) {
    const ch = reader.peek();
    if (ch === "'") {
      const next = reader.text[reader.index + 1];
      if (next === "'") {
        text += "'";
        reader.index += 2;
        continue;
      }
      if (next === "{" || next === "}" || (inPlural && next === "#")) {
        const end = reader.text.indexOf("'", reader.index + 1);
        const stop = end < 0 ? reader.text.length : end;
        text += reader.text.slice(reader.index + 1, stop);
        reader.index = end < 0 ? stop : stop + 1;
        continue;
      }
      text += ch;
      reader.index++;
      continue;
    }
    if (ch === "}" && inChoice) break;
    if (ch === "#" && inPlural) {
      flush();
      parts.push({ kind: "pound" });
      reader.index++;
      continue;
    }
    if (ch === "{") {
      flush();
      reader.index++;
      parts.push(parseArgument(reader));
      continue;
    }
    text += ch;
    reader.index++;
  }
  flush();
  return parts;
}

function parseArgument(reader: Reader): Part {
  const name = reader.word();
  reader.skipSpace();
  if (reader.peek() === "}") {
    reader.index++;
    return { kind: "value", name };
  }
  if (reader.peek() !== ",") throw new Error("bad placeholder");
  reader.index++;
  const type = reader.word();
  reader.skipSpace();
  if (type !== "plural" && type !== "select") throw new Error(`unknown placeholder type ${type}`);
  if (reader.peek() !== ",") throw new Error("bad choice");
  reader.index++;
  const cases = new Map<string, Part[]>();
  for (;;) {
    reader.skipSpace();
    if (reader.done) throw new Error("unclosed choice");
    if (reader.peek() === "}") {
      reader.index++;
      break;
    }
    const label = reader.word();
    reader.skipSpace();
    if (reader.peek() !== "{") throw new Error("case without text");
    reader.index++;
    cases.set(label, parseParts(reader, true, type === "plural"));
    reader.index++;
  }
  return { kind: "choice", name, type, cases };
}

function parse(text: string): Part[] {
  let parts = cache.get(text);
  if (!parts) {
    try {
      parts = parseParts(new Reader(text), false, false);
    } catch {
      parts = [{ kind: "text", text }];
    }
    cache.set(text, parts);
  }
  return parts;
}

const pluralRules = new Map<string, Intl.PluralRules>();

export function pluralCategory(locale: string, count: number): Intl.LDMLPluralRule {
  let rules = pluralRules.get(locale);
  if (!rules) {
    rules = new Intl.PluralRules(locale);
    pluralRules.set(locale, rules);
  }
  return rules.select(count);
}

function render(parts: Part[], values: Record<string, unknown>, locale: string, count: number | null): string {
  let out = "";
  for (const part of parts) {
    if (part.kind === "text") out += part.text;
    else if (part.kind === "pound") out += count === null ? "#" : String(count);
    else if (part.kind === "value") out += values[part.name] === undefined || values[part.name] === null ? "" : String(values[part.name]);
    else {
      const value = values[part.name];
      let chosen: Part[] | undefined;
      let nextCount = count;
      if (part.type === "plural") {
        const number = Number(value);
        nextCount = number;
        chosen = part.cases.get(`=${number}`) ?? part.cases.get(pluralCategory(locale, number)) ?? part.cases.get("other");
      } else {
        chosen = part.cases.get(String(value)) ?? part.cases.get("other");
      }
      if (chosen) out += render(chosen, values, locale, nextCount);
    }
  }
  return out;
}

export function formatMessage(text: string, values: Record<string, unknown> = {}, locale = "en"): string {
  if (!text.includes("{") && !text.includes("'")) return text;
  return render(parse(text), values, locale, null);
}

// The argument names a message uses and the case labels of each of its plural choices, for
// checking a translation against English; throws when the message does not parse.
export function messageShape(text: string): { names: string[]; plurals: string[][] } {
  const names = new Set<string>();
  const plurals: string[][] = [];
  const walk = (parts: Part[]) => {
    for (const part of parts) {
      if (part.kind === "value") names.add(part.name);
      if (part.kind !== "choice") continue;
      names.add(part.name);
      if (part.type === "plural") plurals.push([...part.cases.keys()]);
      for (const chosen of part.cases.values()) walk(chosen);
    }
  };
  walk(parseParts(new Reader(text), false, false));
  return { names: [...names].sort(), plurals };
}

export type PluralForms = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };

// The form of a counted word for a language's parameterised texts, by its plural rules.
export function pluralForm(locale: string, count: number, forms: PluralForms): string {
  return forms[pluralCategory(locale, count)] ?? forms.other;
}

// A counted phrase of a parameterised text: the language's form for the count, "#" standing for
// the count as given (a number, or one already formatted as text); a form may leave it out, as
// Arabic's "one" and "two" phrases do.
export function countPhrase(locale: string, count: number | string, forms: PluralForms): string {
  return pluralForm(locale, Number(count), forms).replace("#", String(count));
}

// A counted word in a language with a singular and one plural: "#" followed by the word.
export function countWord(locale: string, count: number | string, one: string, other: string): string {
  return countPhrase(locale, count, { one: `# ${one}`, other: `# ${other}` });
}

// A counted word in Russian or Ukrainian: one, few and many forms ("1 сайт", "3 сайта",
// "5 сайтов"); a fraction takes the few form.
export function countSlavic(locale: "ru" | "uk", count: number | string, one: string, few: string, many: string): string {
  return countPhrase(locale, count, { one: `# ${one}`, few: `# ${few}`, many: `# ${many}`, other: `# ${few}` });
}

// A counted word in Arabic: "one" and "two" are whole phrases without the number; zero takes the
// "few" word after the number.
export function countArabic(count: number | string, few: string, many: string, other: string, one: string, two: string): string {
  return countPhrase("ar", count, { zero: `# ${few}`, one, two, few: `# ${few}`, many: `# ${many}`, other: `# ${other}` });
}
