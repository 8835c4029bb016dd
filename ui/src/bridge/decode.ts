// The one check of a command's answer, at the wrapper: an answer not of the record's shape fails
// the command with a text, as a native failure does, so views hold typed records and never cast.
export type Fields = Record<string, unknown>;

// Answers the record, or null when the value is not of its shape.
export type Decoder<T> = (value: unknown) => T | null;

export const isFields = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const isNumber = (value: unknown): value is number => typeof value === "number";
const isText = (value: unknown): value is string => typeof value === "string";

// An object whose named members have the given kinds; other members pass as they are. A kind
// ending in "?" may also be absent or null; one ending in "|null" must be there but may be null.
type Kind = "text" | "number" | "boolean" | "list" | "object";
export type MemberKind = Kind | `${Kind}?` | `${Kind}|null`;

export function recordOf<T>(kinds: Record<string, MemberKind>): Decoder<T> {
  return (value) => {
    if (!isFields(value)) return null;
    for (const [key, kind] of Object.entries(kinds)) {
      const member = value[key];
      if (member === null && (kind.endsWith("?") || kind.endsWith("|null"))) continue;
      if (member === undefined && kind.endsWith("?")) continue;
      const base = kind.replace("?", "").replace("|null", "");
      if (base === "text" && !isText(member)) return null;
      if (base === "number" && !isNumber(member)) return null;
      if (base === "boolean" && typeof member !== "boolean") return null;
      if (base === "list" && !Array.isArray(member)) return null;
      if (base === "object" && !isFields(member)) return null;
    }
    return value as T;
  };
}

// A list whose every item is of the record's shape.
export function listOf<T>(item: Decoder<T>): Decoder<T[]> {
  return (value) => {
    if (!Array.isArray(value)) return null;
    const items: T[] = [];
    for (const entry of value) {
      const decoded = item(entry);
      if (decoded === null) return null;
      items.push(decoded);
    }
    return items;
  };
}

// A record whose listed members, when present and not null, are of their own decoders' shapes.
export function withMembers<T>(kinds: Record<string, MemberKind>, members: Record<string, Decoder<unknown>>): Decoder<T> {
  const record = recordOf<T>(kinds);
  return (value) => {
    const decoded = record(value);
    if (decoded === null || !isFields(value)) return null;
    const wrong = Object.entries(members).some(([key, decode]) => value[key] !== null && value[key] !== undefined && decode(value[key]) === null);
    return wrong ? null : decoded;
  };
}

export const text: Decoder<string> = (value) => (isText(value) ? value : null);
export const texts: Decoder<string[]> = (value) => (Array.isArray(value) && value.every(isText) ? value : null);
export const numbers: Decoder<number[]> = (value) => (Array.isArray(value) && value.every(isNumber) ? value : null);

export function unexpectedAnswer(command: string): string {
  return `unexpected answer to ${command}`;
}

// The command's answer as its record; a failure of the command itself passes unchanged.
export async function checked<T>(command: string, answer: Promise<unknown>, decode: Decoder<T>): Promise<T> {
  const decoded = decode(await answer);
  if (decoded === null) throw unexpectedAnswer(command);
  return decoded;
}
