// Rules of one page of a sheet: the sort order and filters sent with it, the
// page sizes and moves of the toolbar, and the texts of the range and the
// row headers.
import type { ColumnSetting, Filter } from '../native/engineTypes';
import { leadingNumber, numberLiteral, stringLiteral } from '../common/sqlText';
import { NUMBER_LOCALE } from '../app/locale';
import { realColumn, sortColumn } from '../native/sheetSchema';

export interface PageSize {
  label: string;
  value: number; // 0: all rows
}

export const PAGE_SIZES: readonly PageSize[] = [
  { label: '100 件', value: 100 },
  { label: '500 件', value: 500 },
  { label: '1,000 件', value: 1000 },
  { label: '5,000 件', value: 5000 },
  { label: '10,000 件', value: 10000 },
  { label: '50,000 件', value: 50000 },
  { label: '全て', value: 0 },
];

// Sort keys of the shown columns, in list order; sorts of hidden columns are not sent.
export function buildOrder(settings: readonly ColumnSetting[]): Record<string, string> {
  const order: Record<string, string> = {};
  for (const s of settings) {
    if (!s.enable || !s.sorting?.sortOrder) continue;
    const column = sortColumn(s.origin, s.sorting.sortType);
    if (column !== null) order[column] = s.sorting.sortOrder;
  }
  return order;
}

// Conditions of every column, shown or hidden, in list order.
export function buildFilters(settings: readonly ColumnSetting[]): Filter[] {
  const filters: Filter[] = [];
  for (const s of settings) {
    for (const c of s.filters ?? []) {
      switch (c.operator) {
        case '=':
        case '<>':
          filters.push({ column: s.origin, operator: c.operator, value: stringLiteral(c.value) });
          break;
        case 'LIKE':
          filters.push({ column: s.origin, operator: c.operator, value: stringLiteral(`%${c.value}%`) });
          break;
        case '>':
        case '<':
          if (c.compareType === 'string') {
            filters.push({ column: s.origin, operator: c.operator, value: stringLiteral(c.value) });
          } else {
            filters.push({
              column: realColumn(s.origin),
              operator: c.operator,
              value: numberLiteral(leadingNumber(c.value)),
            });
          }
          break;
        default:
          break; // any other operator is skipped
      }
    }
  }
  return filters;
}

export const shownSettings = (settings: readonly ColumnSetting[]): ColumnSetting[] => settings.filter((s) => s.enable);

// The row count the toolbar pages by: while any filter is set (matched is the
// last page answer's count of the rows that pass them), that count; else the
// sheet's live rows.
export const pagingTotal = (total: number, matched: number | null): number => matched ?? total;

// The offset once the sort and filter dialog has changed the conditions: a new
// set of filters starts at the first row; otherwise the offset stays.
export function offsetAfterFilters(offset: number, before: readonly Filter[], after: readonly Filter[]): number {
  return after.length > 0 && JSON.stringify(before) !== JSON.stringify(after) ? 0 : offset;
}

// Toolbar moves.
export const prevOffset = (offset: number, pageSize: number): number => Math.max(0, offset - pageSize);
export const nextOffset = (offset: number, pageSize: number, total: number): number =>
  Math.min(offset + pageSize, total - pageSize);
export const lastOffset = (pageSize: number, total: number): number => Math.max(0, total - pageSize);
export const prevDisabled = (offset: number): boolean => offset <= 0;
export const nextDisabled = (offset: number, pageSize: number, total: number): boolean => offset >= total - pageSize;

const grouped = new Intl.NumberFormat(NUMBER_LOCALE);
export const withSeparators = (n: number): string => grouped.format(n);

export const pageSizeLabel = (pageSize: number): string =>
  pageSize === 0 ? '全て' : `${withSeparators(pageSize)} 件`;

// "from-to件" of the toolbar: the rows the grid shows, from the page's first
// to its last, rows inserted and not yet applied counted and deleted ones
// not; "0件" when it shows none (rows the grid adds by itself do not count).
export function rangeText(offset: number, rows: number): string {
  if (rows <= 0) return '0件';
  return `${withSeparators(offset + 1)}-${withSeparators(offset + rows)}件`;
}

export const totalText = (total: number): string => `全 ${withSeparators(total)} 件`;

// Header of a grid row: its position, or "[new]" for a row not yet stored.
export function rowHeaderText(position: number | undefined): string {
  return position === undefined || !(position > 0) ? '[new]' : withSeparators(position);
}
