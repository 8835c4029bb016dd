// One CSV cell for files that spreadsheets open safely: a cell a spreadsheet would run as a
// formula (a leading =, +, - or @, or a tab or carriage return, which spreadsheets skip before
// reading a formula) gets a leading ', then a cell holding a comma, a double quote or a line
// break is wrapped in double quotes with each double quote doubled.
export function csvField(text: string): string {
  const guarded = /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
  return /[",\r\n]/.test(guarded) ? `"${guarded.replace(/"/g, '""')}"` : guarded;
}
