// The settings of every grid the sheet view builds (Handsontable 6.2.2), with
// the view's and the edits' hooks, and the context menu.
import type Handsontable from 'handsontable';
import { SHARED_GRID_OPTIONS } from '../common/gridOptions';
import type { Grid, MenuSelection, UndoAction } from './grid';

export interface GridHooks {
  rowHeader: (row: number) => string;
  afterColumnMove: (columns: number[], target: number) => void;
  afterColumnResize: (column: number, width: number) => void;
  afterGetColHeader: (this: Grid, column: number, th: HTMLTableCellElement) => void;
  afterSelectionEnd: () => void;
  beforeChange: (changes: ([number, unknown, unknown, unknown] | null)[], source: string) => boolean | void;
  afterChange: (changes: [number, unknown, unknown, unknown][] | null, source: string) => void;
  afterUndo: () => void;
  afterRedo: () => void;
  beforePaste: (data: unknown[][]) => void;
  menuCallback: (key: string, selection: MenuSelection[]) => void;
  // What keeps the per-row lists and the entries in step with the grid's rows
  // and its undo history.
  beforeUndo: (action?: UndoAction) => void;
  beforeRedo: (action?: UndoAction) => void;
  afterCreateRow: (index: number, amount: number, source?: string) => void;
  beforeRemoveRow: (index: number, amount: number, rows?: unknown, source?: string) => void;
  afterRemoveRow: (index: number, amount: number) => void;
}

const SEPARATOR = '---------';

// Items of the context menu, in order. cut, copy, remove_row, undo and redo are
// the grid's own items under new labels; the others run through the callback.
export const CONTEXT_MENU_ITEMS = {
  cut: { name: '切り取り' },
  copy: { name: 'コピー' },
  paste: { name: '貼り付け' },
  sp1: SEPARATOR,
  insert_row_above: { name: '行を上に挿入' },
  insert_row_below: { name: '行を下に挿入' },
  sp2: SEPARATOR,
  remove_row: { name: '行を削除' },
  sp3: SEPARATOR,
  undo: { name: '元に戻す' },
  redo: { name: 'やり直し' },
};

export function gridSettings(hooks: GridHooks): Handsontable.GridSettings {
  const settings = {
    ...SHARED_GRID_OPTIONS,
    data: [[]],
    rowHeaders: hooks.rowHeader,
    autoColumnSize: true,
    columnSorting: false,
    afterColumnMove: hooks.afterColumnMove,
    afterColumnResize: hooks.afterColumnResize,
    afterGetColHeader: hooks.afterGetColHeader,
    afterSelectionEnd: hooks.afterSelectionEnd,
    beforeChange: hooks.beforeChange,
    afterChange: hooks.afterChange,
    afterUndo: hooks.afterUndo,
    afterRedo: hooks.afterRedo,
    beforePaste: hooks.beforePaste,
    contextMenu: { items: CONTEXT_MENU_ITEMS, callback: hooks.menuCallback },
    beforeUndo: hooks.beforeUndo,
    beforeRedo: hooks.beforeRedo,
    afterCreateRow: hooks.afterCreateRow,
    beforeRemoveRow: hooks.beforeRemoveRow,
    afterRemoveRow: hooks.afterRemoveRow,
  };
  return settings as unknown as Handsontable.GridSettings;
}
