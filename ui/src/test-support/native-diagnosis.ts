// Reads the diagnosis vocabulary the native side can send straight from its C++ sources, so a
// test can hold the page's text table against it: the enum values (finding kinds, causes, steps,
// verdicts, checks, reasons, route segments, link kinds, error codes) and the data fields each
// finding kind, verdict and error carries. The tests run in ui/.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const root = join(process.cwd(), "..");
const read = (path: string) => readFileSync(join(root, path), "utf8");

export interface NativeDiagnosis {
  severities: string[];
  proxyOutcomes: string[];
  kinds: string[];
  causes: string[];
  steps: string[];
  verdicts: string[];
  checks: string[];
  reasons: string[];
  segments: string[];
  links: string[];
  errors: string[];
  // The words the report writes for the proxy outcomes, checks, reasons, segments, link kinds and
  // error codes, read from their text tables (the enums above are the values).
  wireNames: Record<"proxyOutcomes" | "checks" | "reasons" | "segments" | "links" | "errors", string[]>;
  // Kind to the data fields every one of its rules sends; a kind no rule sends has no entry.
  kindFields: Map<string, Set<string>>;
  verdictFields: Map<string, Set<string>>;
  errorFields: Map<string, Set<string>>;
}

// The names listed by an X-macro: `#define NAME(X) X(a) X(b) \ …`.
export function xMacroNames(source: string, macro: string): string[] {
  const start = source.indexOf(`#define ${macro}(X)`);
  if (start < 0) throw new Error(`no X-macro ${macro}`);
  let end = start;
  do {
    end = source.indexOf("\n", end + 1);
  } while (end >= 0 && source[end - 1] === "\\");
  const body = source.slice(start + `#define ${macro}(X)`.length, end < 0 ? undefined : end);
  return [...body.matchAll(/\bX\((\w+)\)/g)].map((m) => m[1]);
}

// The values of `enum class Name : type { a, b, c };`, also written one per line.
export function enumValues(source: string, name: string): string[] {
  const found = new RegExp(`enum class ${name}\\b[^{;]*\\{([^}]*)\\}`).exec(source);
  if (!found) throw new Error(`no enum ${name}`);
  return found[1]
    .replace(/\/\/[^\n]*/g, "")
    .split(",")
    .map((value) => value.trim().split(/\s|=/)[0])
    .filter((value) => value !== "");
}

// The strings of the `texts{…}` table inside `std::string_view name(…)`.
function textTable(source: string, name: string): string[] {
  const found = new RegExp(`std::string_view ${name}\\([^)]*\\)\\s*\\{[^}]*?texts\\{([^}]*)\\}`).exec(source);
  if (!found) throw new Error(`no text table in ${name}`);
  return [...found[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]);
}

// The text from an opening bracket at `open` to its matching close, both included; strings and
// character literals are skipped.
function balanced(text: string, open: number): string {
  const pairs: Record<string, string> = { "(": ")", "{": "}", "[": "]" };
  const stack: string[] = [];
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"' || c === "'") {
      for (i++; i < text.length && text[i] !== c; i++) if (text[i] === "\\") i++;
    } else if (pairs[c]) {
      stack.push(pairs[c]);
    } else if (c === stack[stack.length - 1]) {
      stack.pop();
      if (stack.length === 0) return text.slice(open, i + 1);
    }
  }
  throw new Error(`unbalanced bracket at ${open}`);
}

function topLevelArguments(call: string): string[] {
  const inner = call.slice(1, -1);
  const parts: string[] = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < inner.length; i++) {
    const c = inner[i];
    if (c === '"') {
      for (i++; i < inner.length && inner[i] !== '"'; i++) if (inner[i] === "\\") i++;
    } else if ("({[".includes(c)) depth++;
    else if (")}]".includes(c)) depth--;
    else if (c === "," && depth === 0) {
      parts.push(inner.slice(from, i).trim());
      from = i + 1;
    }
  }
  parts.push(inner.slice(from).trim());
  return parts.filter((part) => part !== "");
}

const literalKeys = (text: string) => [...text.matchAll(/\{\s*"([a-z0-9_]+)"\s*,/g)].map((m) => m[1]);

const lineOf = (text: string, offset: number) => text.slice(0, offset).split("\n").length;

// The keys of a finding's data argument: an object literal, a helper's result, or a local
// variable built from those (with fields set or merged in before the push).
function dataKeys(expression: string, file: string, source: string, at: number): string[] {
  const where = () => `${file}:${lineOf(source, at)}`;
  const text = expression.trim();
  if (text === "" || text === "{}" || text === "json::Json::object()") return [];
  if (text.startsWith("{")) return literalKeys(text);
  const moved = /^std::move\((\w+)\)$/.exec(text);
  if (moved) return dataKeys(moved[1], file, source, at);
  const call = /^(\w+)\(.*\)$/s.exec(text);
  if (call) {
    const definition = new RegExp(`json::Json ${call[1]}\\([^)]*\\)\\s*\\{`).exec(source);
    if (!definition) throw new Error(`${where()}: no definition of ${call[1]} in ${file}`);
    return literalKeys(balanced(source, definition.index + definition[0].length - 1));
  }
  if (/^\w+$/.test(text)) {
    const declarations = [...source.slice(0, at).matchAll(new RegExp(`json::Json ${text}\\s*([{=])`, "g"))];
    const declaration = declarations[declarations.length - 1];
    if (!declaration) throw new Error(`${where()}: no declaration of ${text} before the push`);
    const initStart = declaration.index + declaration[0].length - 1;
    const initialiser =
      declaration[1] === "{"
        ? balanced(source, initStart)
        : source.slice(initStart + 1, source.indexOf(";", initStart)).trim();
    const keys = declaration[1] === "{" ? literalKeys(initialiser) : dataKeys(initialiser, file, source, initStart);
    const between = source.slice(initStart, at);
    keys.push(...[...between.matchAll(new RegExp(`\\b${text}\\["([a-z0-9_]+)"\\]\\s*=`, "g"))].map((m) => m[1]));
    // A merge loop: for (… : other.items()) { text[key] = value; }
    for (const merge of between.matchAll(/:\s*(\w+)\.items\(\)\)\s*\{\s*(\w+)\[key\]\s*=/g)) {
      if (merge[2] === text) keys.push(...dataKeys(merge[1], file, source, initStart + merge.index));
    }
    return keys;
  }
  throw new Error(`${where()}: cannot read the finding data ${JSON.stringify(text)}`);
}

// Every `context.push(severity, kind, data, …)` of the rules, by kind.
function pushedKindFields(): Map<string, Set<string>> {
  const fields = new Map<string, Set<string>>();
  const folder = "core/diagnosis";
  for (const name of readdirSync(join(root, folder)).filter((n) => n.endsWith(".cpp")).sort()) {
    const file = `${folder}/${name}`;
    const source = read(file);
    for (const match of source.matchAll(/\bcontext\.push\(/g)) {
      const open = match.index + match[0].length - 1;
      const args = topLevelArguments(balanced(source, open));
      const kinds = [...(args[1] ?? "").matchAll(/\b(?:K|FindingKindId)::(\w+)/g)].map((m) => m[1]);
      if (kinds.length === 0) throw new Error(`${file}:${lineOf(source, open)}: no finding kind in the push`);
      const keys = dataKeys(args[2] ?? "", file, source, match.index);
      for (const kind of kinds) {
        const earlier = fields.get(kind);
        fields.set(kind, new Set(earlier ? keys.filter((key) => earlier.has(key)) : keys));
      }
    }
  }
  return fields;
}

// The verdict's data: `verdict.kind == VerdictKindId::x) { what["field"] = …`.
function verdictFields(catalogue: string): Map<string, Set<string>> {
  const fields = new Map<string, Set<string>>();
  for (const m of catalogue.matchAll(/VerdictKindId::(\w+)\)\s*\{\s*what\["([a-z0-9_]+)"\]/g)) {
    fields.set(m[1], new Set([m[2]]));
  }
  return fields;
}

// The error variants' table: {"code", "key", …} rows, the key empty for codes without a field.
function errorFields(errors: string): Map<string, Set<string>> {
  const fields = new Map<string, Set<string>>();
  for (const m of errors.matchAll(/\{\s*"([a-z0-9_]+)",\s*"([a-z0-9_]*)",/g)) {
    fields.set(m[1], new Set(m[2] === "" ? [] : [m[2]]));
  }
  return fields;
}

export function readNativeDiagnosis(): NativeDiagnosis {
  const catalogueHeader = read("core/diagnosis/catalogue.hpp");
  const measurement = read("core/diagnosis/measurement.hpp");
  const platform = read("core/diagnosis/platform_snapshot.hpp");
  const errorHeader = read("core/common/error.hpp");
  const measurementSource = read("core/diagnosis/measurement.cpp");
  const platformSource = read("core/diagnosis/platform_snapshot.cpp");
  const errors = errorFields(read("core/common/error.cpp"));
  return {
    severities: enumValues(catalogueHeader, "Severity"),
    proxyOutcomes: enumValues(measurement, "ProxyCheckOutcome"),
    kinds: xMacroNames(catalogueHeader, "VESSA_FINDING_KINDS"),
    causes: xMacroNames(catalogueHeader, "VESSA_FINDING_CAUSES"),
    steps: xMacroNames(catalogueHeader, "VESSA_FINDING_STEPS"),
    verdicts: xMacroNames(catalogueHeader, "VESSA_VERDICT_KINDS"),
    checks: enumValues(measurement, "CheckId"),
    reasons: enumValues(measurement, "CheckReason"),
    segments: enumValues(measurement, "PathSegment"),
    links: enumValues(platform, "LinkKind"),
    errors: enumValues(errorHeader, "ErrorCode"),
    wireNames: {
      proxyOutcomes: textTable(measurementSource, "proxy_check_outcome_text"),
      checks: textTable(measurementSource, "check_id_text"),
      reasons: textTable(measurementSource, "check_reason_text"),
      segments: textTable(measurementSource, "path_segment_text"),
      links: textTable(platformSource, "link_kind_text"),
      errors: [...errors.keys()],
    },
    kindFields: pushedKindFields(),
    verdictFields: verdictFields(read("core/diagnosis/catalogue.cpp")),
    errorFields: errors,
  };
}
