// The settings of every grid the sheet view builds (Handsontable 6.2.2), with
// the view's and the edits' hooks, and the context menu.
import type Handsontable from 'handsontable';
import { DEFAULT_COLUMN_WIDTH, ROW_HEADER_WIDTH } from '../app/constants';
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
    data: [[]],
    colHeaders: true,
    rowHeaders: hooks.rowHeader,
    rowHeaderWidth: ROW_HEADER_WIDTH,
    colWidths: DEFAULT_COLUMN_WIDTH,
    autoColumnSize: true,
    columnSorting: false,
    manualColumnResize: true,
    manualRowResize: true,
    manualColumnMove: true,
    manualRowMove: false,
    fillHandle: true,
    copyPaste: true,
    minCols: 1,
    minRows: 1,
    outsideClickDeselects: false,
    autoWrapRow: false,
    autoWrapCol: false,
    renderAllRows: false,
    search: false,
    trimWhitespace: false,
    wordWrap: false,
    width: '100%',
    // height: the container's, in pixels, given at each build (gridHeight.ts)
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
