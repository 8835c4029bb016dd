// Port Check's page logic: reading the port list, the quick-port chips and what a check sends.
export const QUICK_PORTS = [
  { label: "HTTP", port: 80 },
  { label: "HTTPS", port: 443 },
  { label: "SSH", port: 22 },
  { label: "RDP", port: 3389 },
  { label: "MySQL", port: 3306 },
  { label: "PostgreSQL", port: 5432 },
] as const;

export const DEFAULT_PORTS = "80, 443, 22";
export const MAX_CHECKED = 32;

// Whole numbers from 1 to 65,535 between the commas; anything else is dropped.
export function readPorts(text: string): number[] {
  return text
    .split(",")
    .map((piece) => piece.trim())
    .filter((piece) => /^\d+$/.test(piece))
    .map(Number)
    .filter((port) => port >= 1 && port <= 65_535);
}

// A chip click: adds the port or removes it, and writes the list back sorted.
export function togglePort(text: string, port: number): string {
  const ports = readPorts(text);
  const next = ports.includes(port) ? ports.filter((p) => p !== port) : [...ports, port];
  return [...new Set(next)].sort((a, b) => a - b).join(", ");
}

// The ports a check sends: repeats dropped (the first stays), at most 32.
export function portsToCheck(text: string): number[] {
  return [...new Set(readPorts(text))].slice(0, MAX_CHECKED);
}
