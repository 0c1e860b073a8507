// The advanced settings dialog's rules on its working copy of a sheet's
// column settings.
import type { ColumnSetting, FileEntry } from '../native/engineTypes';

// A copy the dialog may change without touching the view's records.
export const copyColumns = (columns: ColumnSetting[]): ColumnSetting[] => columns.map((c) => ({ ...c }));

export const shownCount = (columns: ColumnSetting[]): number => columns.filter((c) => c.enable).length;

export function changeColumn(columns: ColumnSetting[], at: number, change: Partial<ColumnSetting>): ColumnSetting[] {
  return columns.map((c, i) => (i === at ? { ...c, ...change } : c));
}

// The grid's first row as display names. The grid shows the view's shown
// columns in list order, so value k belongs to the view's k-th shown column;
// it is matched by origin, since ticks changed in the working copy do not
// change the grid. A column hidden in the working copy or in the grid, or
// whose value is missing or empty, keeps its name.
export function namesFromFirstRow(
  working: ColumnSetting[],
  view: ColumnSetting[],
  row: readonly unknown[],
): ColumnSetting[] {
  const values = new Map<string, string>();
  view
    .filter((c) => c.enable)
    .forEach((c, k) => {
      const value = row[k];
      if (value !== null && value !== undefined && String(value) !== '') values.set(c.origin, String(value));
    });
  return working.map((c) => {
    const name = values.get(c.origin);
    return c.enable && name !== undefined ? { ...c, name } : c;
  });
}

// The import worker addresses a sheet's table, and names it in its events,
// by the name it started with: the table is renamed only once it is loaded.
export const canRenameTable = (file: FileEntry): boolean => file.status === 'loaded';
