// A sheet's column settings: the cache by table name, the merge of an
// information answer, and a column move in the grid.
import type { ColumnSetting } from '../native/engineTypes';
import { DEFAULT_COLUMN_WIDTH } from '../app/constants';
import { columnLetters } from '../common/sqlText';

// Column settings by table name, never emptied while the main screen that
// owns the cache lives: a view shown again starts from its table's entry, and
// a renamed table from its old name's.
export class ColumnSettingsCache {
  private readonly lists = new Map<string, ColumnSetting[]>();

  get(table: string): ColumnSetting[] | undefined {
    return this.lists.get(table);
  }

  // Stores a copy of the list; the copy shares the records, so a later change
  // to a record (a resized width) is seen through the cache too.
  set(table: string, settings: readonly ColumnSetting[]): void {
    this.lists.set(table, [...settings]);
  }

  // A renamed table keeps its display names and hidden columns.
  rename(from: string, to: string): void {
    const list = this.lists.get(from);
    if (list) this.lists.set(to, list);
  }
}

// The settings after an information answer: columns already known keep their
// place, display name, visibility, width, sort and filters and take their
// engine position; new columns are appended, shown under their letters;
// settings of columns no longer listed stay.
export function mergeInfoColumns(settings: readonly ColumnSetting[], columns: readonly string[]): ColumnSetting[] {
  const list = [...settings];
  columns.forEach((origin, index) => {
    const known = list.find((s) => s.origin === origin);
    if (known) known.index = index;
    else list.push({ origin, name: columnLetters(index), index, enable: true, width: DEFAULT_COLUMN_WIDTH });
  });
  return list;
}

// True when two lists of columns name the same columns in the same order.
export const sameColumns = (a: readonly ColumnSetting[], b: readonly ColumnSetting[]): boolean =>
  a.length === b.length && a.every((s, i) => s.origin === b[i].origin);

// The settings after the grid moved the columns at grid positions `moved` to
// before grid position `target`. Grid positions count shown columns only: the
// shown settings take the grid's new order in the list places that shown
// settings held, and hidden settings keep their places. Every index becomes the
// setting's list position.
export function moveColumns(settings: readonly ColumnSetting[], moved: readonly number[], target: number): ColumnSetting[] {
  const shown = moveItems(
    settings.filter((s) => s.enable),
    moved,
    target,
  );
  let k = 0;
  const list = settings.map((s) => (s.enable ? shown[k++] : s));
  list.forEach((s, i) => {
    s.index = i;
  });
  return list;
}

// The items after the grid moved the ones at positions `moved` to before
// position `target`: taken out, kept in ascending order, and put back at target
// less the number of moved positions below it.
export function moveItems<T>(items: readonly T[], moved: readonly number[], target: number): T[] {
  const list = [...items];
  const positions = [...moved].sort((a, b) => a - b);
  const taken = positions.map((p) => list[p]).filter((s) => s !== undefined);
  for (const p of [...positions].reverse()) list.splice(p, 1);
  const lower = positions.filter((p) => p < target).length;
  list.splice(target - lower, 0, ...taken);
  return list;
}
