// The field rules of the new-sheet dialog.
import { MAX_SHEET_COLUMNS } from '../native/sheetSchema';

// The fields' bounds, which their hints name. They bound only the steppers'
// arrows: a typed count stays as typed, up to the table's column limit.
export const FIELD_MIN = 1;
export const COLUMN_FIELD_MAX = 50;
export const RECORD_FIELD_MAX = 10000;

// The count a field's text stands for: the integer the text begins with
// (optional sign, decimal digits; the rest dropped), and 1 for none or 0.
// The field shows its text as typed; the count is what "作成" uses.
export function fieldCount(value: string): number {
  const n = Number.parseInt(value, 10);
  if (Number.isNaN(n) || n === 0) return FIELD_MIN;
  return n;
}

// The text a field shows once it loses the focus: its count.
export const settledText = (value: string): string => String(fieldCount(value));

// More columns than a sheet table can hold: the engine could not make the sheet.
export const tooManyColumns = (columns: number): boolean => columns > MAX_SHEET_COLUMNS;

export const COLUMN_LIMIT_TEXT = `カラム数は${MAX_SHEET_COLUMNS}以下で指定してください`;

// Whether "作成" may create a sheet of these counts.
export function canCreate(columns: number, records: number): boolean {
  return columns >= FIELD_MIN && records >= FIELD_MIN && !tooManyColumns(columns);
}
