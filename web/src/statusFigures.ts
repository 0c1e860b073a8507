// The status bar's figures of a selection: count, sum and average.
import { NUMBER_LOCALE } from './locale';

export interface SelectionFigures {
  count: number;
  sum: string | null;
  average: string | null;
}

// The value as the page's standard text-to-number conversion reads it; a
// missing value reads as 0. NaN when it is not numeric.
function numericValue(value: unknown): number {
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
    const n = numericValue(value);
    if (Number.isNaN(n)) continue;
    numeric = true;
    sum += n;
  }
  if (!numeric) return { count, sum: null, average: null };
  return { count, sum: formatFigure(sum, locale), average: formatFigure(sum / count, locale) };
}
