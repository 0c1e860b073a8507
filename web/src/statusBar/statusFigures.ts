// The status bar's figures of a selection: count, sum and average.
import { NUMBER_LOCALE } from '../app/locale';

export interface SelectionFigures {
  count: number;
  sum: string | null;
  average: string | null;
}

// The value as the page's standard text-to-number conversion (Number) reads
// it: the whole text, trimmed, so 12abc is no number here, while an edit
// stores 12 for it (leadingNumber). A missing value reads as 0. NaN when it
// is not numeric.
function standardNumber(value: unknown): number {
  if (value === undefined || value === null) return 0;
  return Number(value);
}

// A whole number with digit grouping; any other exactly two decimals, grouped.
export function formatFigure(n: number, locale: string | undefined = NUMBER_LOCALE): string {
  if (Number.isInteger(n)) return n.toLocaleString(locale);
  return n.toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

// Every value counts; the average divides the numeric values' sum by that count.
export function selectionFigures(selected: readonly unknown[], locale: string | undefined = NUMBER_LOCALE): SelectionFigures {
  const count = selected.length;
  let sum = 0;
  let numeric = false;
  for (const value of selected) {
    const n = standardNumber(value);
    if (Number.isNaN(n)) continue;
    numeric = true;
    sum += n;
  }
  if (!numeric) return { count, sum: null, average: null };
  return { count, sum: formatFigure(sum, locale), average: formatFigure(sum / count, locale) };
}

// What selectionValues reads of a grid.
export interface SelectionSource {
  getSelected(): [number, number, number, number][] | undefined;
  getData(row: number, col: number, row2: number, col2: number): unknown[][];
}

// The values of every cell of a grid's current selection: the ranges in the
// grid's order, each row by row and left to right. A header's selection starts
// at -1, its first cell at 0.
export function selectionValues(grid: SelectionSource): unknown[] {
  return (grid.getSelected() ?? []).flatMap(([r1, c1, r2, c2]) =>
    grid.getData(Math.max(0, r1), Math.max(0, c1), Math.max(0, r2), Math.max(0, c2)).flat(),
  );
}
