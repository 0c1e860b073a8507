// The page's one way of writing values into SQL text: texts only as string
// literals, numbers only as decimal literals or NULL, names only as quoted
// identifiers. Also the sheet's column letters.

// Spreadsheet name of column i (from 0): A..Z, AA..ZZ, AAA, ...
export function columnLetters(i: number): string {
  let name = '';
  for (let n = i; n >= 0; n = Math.floor(n / 26) - 1) {
    name = String.fromCharCode(65 + (n % 26)) + name;
  }
  return name;
}

// The finite number a text begins with, else null: what an edit writes into
// a cell's number column and a number filter compares with (the status bar
// reads whole texts instead). parseFloat reads exactly that prefix (after
// leading white space and line breaks: sign, digits, fraction, exponent); the
// prefix "Infinity" and overflow give no finite value.
export function leadingNumber(text: string): number | null {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : null;
}

// A number as the shortest decimal literal that reads back as the same
// double (String() gives that form; only the sign of -0 it drops).
export function numberLiteral(n: number | null): string {
  if (n === null || !Number.isFinite(n)) return 'NULL';
  return Object.is(n, -0) ? '-0' : String(n);
}

export function stringLiteral(text: string): string {
  return `'${text.replaceAll("'", "''")}'`;
}

export function identifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

// The number column's literal for a cell text.
export const numberOfText = (text: string): string => numberLiteral(leadingNumber(text));
