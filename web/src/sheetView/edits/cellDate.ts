// The date a cell text holds, by the import's own rule, so that an edit
// writes the cell's date column as the import would have: "%Y-%m-%d" or
// "%Y-%m-%d %H:%M:%S", the time taken as UTC, in seconds since 1970-01-01.
// White space (Unicode) around the text and before every number is skipped,
// an unsigned year has 1 to 4 digits, a signed year any number, and a leap
// second counts as the second before it.

const WHITE_SPACE = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/;
const MIN_YEAR = -262143;
const MAX_YEAR = 262142;
const SECONDS_PER_DAY = 86400;
const TOO_LARGE = 1e12; // past every valid field, and still exact as a double

const isDigit = (c: string | undefined): boolean => c !== undefined && c >= '0' && c <= '9';

function trimWhiteSpace(s: string): string {
  let from = 0;
  let to = s.length;
  while (from < to && WHITE_SPACE.test(s[from])) from++;
  while (to > from && WHITE_SPACE.test(s[to - 1])) to--;
  return s.slice(from, to);
}

// Days from 1970-01-01 to a Gregorian date.
export function daysFromCivil(year: number, month: number, day: number): number {
  const y = year - (month <= 2 ? 1 : 0);
  const era = Math.floor(y / 400);
  const yoe = y - era * 400;
  const doy = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

const isLeap = (y: number): boolean => (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
const DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const daysInMonth = (y: number, m: number): number => (m === 2 && isLeap(y) ? 29 : DAYS[m - 1]);

class Cursor {
  p = 0;
  constructor(readonly s: string) {}

  skipWhiteSpace(): void {
    while (this.p < this.s.length && WHITE_SPACE.test(this.s[this.p])) this.p++;
  }

  literal(c: string): boolean {
    if (this.s[this.p] !== c) return false;
    this.p++;
    return true;
  }

  // 1 to maxDigits digits (any number when maxDigits is 0); null on none.
  number(maxDigits: number): number | null {
    let v = 0;
    let count = 0;
    while (isDigit(this.s[this.p]) && (maxDigits === 0 || count < maxDigits)) {
      v = Math.min(v * 10 + (this.s.charCodeAt(this.p) - 48), TOO_LARGE);
      this.p++;
      count++;
    }
    return count > 0 ? v : null;
  }

  year(): number | null {
    this.skipWhiteSpace();
    const sign = this.s[this.p];
    if (sign === '+' || sign === '-') {
      this.p++;
      const v = this.number(0);
      return v === null ? null : sign === '-' ? -v : v;
    }
    return this.number(4);
  }

  field(): number | null {
    this.skipWhiteSpace();
    return this.number(2);
  }
}

function parseDate(s: string, withTime: boolean): number | null {
  const c = new Cursor(s);
  const y = c.year();
  if (y === null || !c.literal('-')) return null;
  const mo = c.field();
  if (mo === null || !c.literal('-')) return null;
  const d = c.field();
  if (d === null) return null;
  let h = 0;
  let mi = 0;
  let sec = 0;
  if (withTime) {
    c.skipWhiteSpace();
    const hh = c.field();
    if (hh === null || !c.literal(':')) return null;
    const mm = c.field();
    if (mm === null || !c.literal(':')) return null;
    const ss = c.field();
    if (ss === null) return null;
    [h, mi, sec] = [hh, mm, ss];
  }
  if (c.p !== s.length) return null;
  if (y < MIN_YEAR || y > MAX_YEAR || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return null;
  if (h > 23 || mi > 59 || sec > 60) return null;
  if (sec === 60) sec = 59;
  return daysFromCivil(y, mo, d) * SECONDS_PER_DAY + h * 3600 + mi * 60 + sec;
}

// The cell's date in seconds since 1970-01-01 UTC, or null when it holds none.
export function dateValue(text: string): number | null {
  const s = trimWhiteSpace(text);
  if (s === '' || !(isDigit(s[0]) || s[0] === '+' || s[0] === '-')) return null;
  return parseDate(s, true) ?? parseDate(s, false);
}
