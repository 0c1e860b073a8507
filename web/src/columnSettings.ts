// A sheet's column settings: the page-long cache by table name, the merge of
// an information answer, and a column move in the grid.
import type { ColumnSetting } from './types';
import { DEFAULT_COLUMN_WIDTH } from './constants';
import { columnLetters } from './sqlText';

// Never emptied: a view shown again starts from its table's entry.
export const columnSettingsCache = new Map<string, ColumnSetting[]>();

// Stores a copy of the list; the copy shares the records, so a later change to a
// record (a resized width) is seen through the cache too.
export function cacheColumnSettings(table: string, settings: readonly ColumnSetting[]): void {
  columnSettingsCache.set(table, [...settings]);
}

// The settings after an information answer: every listed column shown under its
// letters at its engine position (width, sort and filters kept, place in the
// list kept); new columns appended; settings of columns no longer listed stay.
export function mergeInfoColumns(settings: readonly ColumnSetting[], columns: readonly string[]): ColumnSetting[] {
  const list = [...settings];
  columns.forEach((origin, index) => {
    const name = columnLetters(index);
    const at = list.findIndex((s) => s.origin === origin);
    if (at >= 0) {
      const s = list[at];
      s.name = name;
      s.index = index;
      s.enable = true;
    } else {
      list.push({ origin, name, index, enable: true, width: DEFAULT_COLUMN_WIDTH });
    }
  });
  return list;
}

// The settings after the grid moved the columns at grid positions `moved` to
// before grid position `target`. Grid positions count shown columns only: the
// shown settings take the grid's new order in the list places that shown
// settings held, and hidden settings keep their places. Every index becomes the
// setting's list position.
export function moveColumns(settings: readonly ColumnSetting[], moved: readonly number[], target: number): ColumnSetting[] {
  const shown = settings.filter((s) => s.enable);
  const positions = [...moved].sort((a, b) => a - b);
  const taken = positions.map((p) => shown[p]).filter((s) => s !== undefined);
  for (const p of [...positions].reverse()) shown.splice(p, 1);
  const lower = positions.filter((p) => p < target).length;
  shown.splice(target - lower, 0, ...taken);
  let k = 0;
  const list = settings.map((s) => (s.enable ? shown[k++] : s));
  list.forEach((s, i) => {
    s.index = i;
  });
  return list;
}
