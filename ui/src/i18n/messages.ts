// The one message form of every text table: plain placeholders {name}, and {name, plural, ...}
// or {name, select, ...} choices. A plural choice takes the case "=N" for the exact count first,
// else the language's plural category of the count (zero, one, two, few, many, other), else
// "other"; "#" in it stands for the count. Two apostrophes stand for one; an apostrophe before a
// brace quotes text up to the next apostrophe.
import { countNumber, DASH, isolate, numberText, type LanguageWords } from "./message-values";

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

export type MessageValues = Record<string, unknown>;

export interface MessageOptions {
  // The locale whose plural rules choose the forms.
  locale: string;
  // Set every inserted value apart from the text (right-to-left languages).
  isolate: boolean;
  // Unit words and the names of path segments in the language.
  words: LanguageWords;
  // A placeholder without a value: "keep" leaves one whose name the values lack as written (so a
  // missing value shows) and writes an empty one as a dash; "dash" writes a dash for a missing
  // value and an empty text as it is; "empty" writes nothing.
  missing: "keep" | "dash" | "empty";
}

function absent(name: string, options: MessageOptions): string {
  if (options.missing === "keep") return `{${name}}`;
  return options.missing === "dash" ? DASH : "";
}

// A value by its placeholder's name: segment codes as the language's segment names, numbers with
// their unit, anything else as its text.
function valueText(name: string, value: unknown, options: MessageOptions): string {
  if (value === null || value === undefined) return options.missing === "empty" ? "" : DASH;
  if (value === "") return options.missing === "keep" ? DASH : "";
  if (name === "segment") return options.words(`segment.${String(value)}`) ?? String(value);
  const text = typeof value === "number" ? numberText(name, value, options.words) : String(value);
  return options.isolate ? isolate(text) : text;
}

// The count of a plural choice as a number, or null when it is none.
function countOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }
  return null;
}

function render(parts: Part[], values: MessageValues, options: MessageOptions, count: string | null): string {
  let out = "";
  for (const part of parts) {
    if (part.kind === "text") out += part.text;
    else if (part.kind === "pound") out += count === null ? "#" : count;
    else if (part.kind === "value") {
      out += Object.prototype.hasOwnProperty.call(values, part.name) ? valueText(part.name, values[part.name], options) : absent(part.name, options);
    } else if (!Object.prototype.hasOwnProperty.call(values, part.name)) {
      out += absent(part.name, options);
    } else if (part.type === "plural") {
      const number = countOf(values[part.name]);
      // The form follows the count as it is shown: 1.04 reads "1", so it takes the form of 1.
      const shown = number === null ? null : Number(countNumber(number));
      const chosen = (shown === null ? undefined : part.cases.get(`=${shown}`) ?? part.cases.get(pluralCategory(options.locale, shown)))
        ?? part.cases.get("other");
      const written = shown === null ? DASH : countNumber(shown);
      if (chosen) out += render(chosen, values, options, options.isolate ? isolate(written) : written);
    } else {
      const chosen = part.cases.get(String(values[part.name])) ?? part.cases.get("other");
      if (chosen) out += render(chosen, values, options, count);
    }
  }
  return out;
}

// A message with its placeholders filled.
export function formatMessage(text: string, values: MessageValues, options: MessageOptions): string {
  if (!text.includes("{") && !text.includes("'")) return text;
  return render(parse(text), values, { ...options, words: countedWords(options) }, null);
}

// The language's words, a unit word in the form for its count.
function countedWords(options: MessageOptions): LanguageWords {
  return (key, count) => {
    const word = options.words(key);
    if (word === undefined || count === undefined) return word;
    return formatMessage(word, { n: count }, { ...options, isolate: false, missing: "keep" });
  };
}

export interface MessageShape {
  // Arguments placed as they are ({name}).
  plain: string[];
  // Arguments that choose a plural form, each with its case labels (every choice on the name).
  plural: Record<string, string[][]>;
  // Arguments that choose by value.
  select: string[];
}

// The arguments a message uses and how, for checking a translation against English; throws when
// the message does not parse.
export function messageShape(text: string): MessageShape {
  const plain = new Set<string>();
  const select = new Set<string>();
  const plural: Record<string, string[][]> = {};
  const walk = (parts: Part[]) => {
    for (const part of parts) {
      if (part.kind === "value") plain.add(part.name);
      if (part.kind !== "choice") continue;
      if (part.type === "plural") (plural[part.name] ??= []).push([...part.cases.keys()]);
      else select.add(part.name);
      for (const chosen of part.cases.values()) walk(chosen);
    }
  };
  walk(parseParts(new Reader(text), false, false));
  return { plain: [...plain].sort(), plural, select: [...select].sort() };
}
