// The advanced settings dialog's rules on its working copy of a sheet's
// column settings.
import type { ColumnSetting, FileEntry } from './types';

// A copy the dialog may change without touching the view's records.
export const copyColumns = (columns: ColumnSetting[]): ColumnSetting[] => columns.map((c) => ({ ...c }));

export const shownCount = (columns: ColumnSetting[]): number => columns.filter((c) => c.enable).length;

export function changeColumn(columns: ColumnSetting[], at: number, change: Partial<ColumnSetting>): ColumnSetting[] {
  return columns.map((c, i) => (i === at ? { ...c, ...change } : c));
}

// The grid's first row (one value per shown column, in list order) as
// display names: the k-th shown column takes the k-th value unless it is
// missing or empty. Hidden columns keep their names.
export function namesFromFirstRow(columns: ColumnSetting[], row: readonly unknown[]): ColumnSetting[] {
  let k = 0;
  return columns.map((c) => {
    if (!c.enable) return c;
    const value = row[k++];
    if (value === null || value === undefined || String(value) === '') return c;
    return { ...c, name: String(value) };
  });
}

// The import worker addresses a sheet's table, and names it in its events,
// by the name it started with: the table is renamed only once it is loaded.
export const canRenameTable = (file: FileEntry): boolean => file.status === 'loaded';
