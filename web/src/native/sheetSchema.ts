// The sheet table's layout as the engine makes it: the fixed columns, the
// two shadow columns beside each data column, and how many CSV columns a
// sheet holds. The page learns a sheet's data columns (col_N) from
// invoke_info, which answers those alone.
//
// Shadow values: an edit writes into the number column the number its text
// begins with (leadingNumber), where the import stores only a text that is a
// whole decimal number; the date column is written by the import alone.
import type { SortType } from './engineTypes';

export const ID_COLUMN = 'id';
export const ORDINAL_COLUMN = 'ordinal';
export const DELETED_AT_COLUMN = 'deleted_at';

// The number and date columns of a data column.
export const realColumn = (column: string): string => `${column}_real`;
export const dateColumn = (column: string): string => `${column}_date`;

// The table column a sort of this type orders by; none for any other type.
export function sortColumn(column: string, sortType: SortType): string | null {
  switch (sortType) {
    case 'string':
      return column;
    case 'real':
      return realColumn(column);
    case 'date':
      return dateColumn(column);
    default:
      return null;
  }
}

// The most CSV columns a sheet table holds: 3 fixed columns and 3 for each
// CSV column within SQLite's 2000 columns a table.
export const MAX_SHEET_COLUMNS = 665;
