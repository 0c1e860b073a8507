// The settings of every grid the sheet view builds (Handsontable 6.2.2), with
// the view's and the edits' hooks, and the context menu.
import Handsontable from 'handsontable';
import { SHARED_GRID_OPTIONS } from '../common/gridOptions';
import type { Grid, MenuSelection } from './grid';

export interface GridHooks {
  rowHeader: (row: number) => string;
  afterColumnMove: (columns: number[], target: number) => void;
  afterColumnResize: (column: number, width: number) => void;
  afterGetColHeader: (this: Grid, column: number, th: HTMLTableCellElement) => void;
  afterSelectionEnd: () => void;
  beforeChange: (changes: ([number, unknown, unknown, unknown] | null)[], source: string) => boolean | void;
  afterChange: (changes: [number, unknown, unknown, unknown][] | null, source: string) => void;
  beforePaste: (data: unknown[][]) => void;
  menuCallback: (key: string, selection: MenuSelection[]) => void;
  canUndo: () => boolean;
  canRedo: () => boolean;
  undo: () => void;
  redo: () => void;
  // What keeps the keys of the grid's rows in step with its rows.
  afterCreateRow: (index: number, amount: number) => void;
  beforeRemoveRow: (index: number, amount: number) => boolean | void;
  afterRemoveRow: (index: number, amount: number) => void;
  beforeKeyDown: (event: KeyboardEvent) => boolean; // the edits' undo and redo keys: true when taken
}

const SEPARATOR = '---------';

// Items of the context menu, in order. cut, copy and remove_row are the grid's
// own items under new labels; the others run through the callback. Undo and
// redo are the edits' own (the grid keeps no history), enabled as they can;
// their actions take the place of the grid's items of the same keys.
export function contextMenuItems(hooks: Pick<GridHooks, 'canUndo' | 'canRedo' | 'undo' | 'redo'>) {
  return {
    cut: { name: '切り取り' },
    copy: { name: 'コピー' },
    paste: { name: '貼り付け' },
    sp1: SEPARATOR,
    insert_row_above: { name: '行を上に挿入' },
    insert_row_below: { name: '行を下に挿入' },
    sp2: SEPARATOR,
    remove_row: { name: '行を削除' },
    sp3: SEPARATOR,
    undo: { name: '元に戻す', disabled: () => !hooks.canUndo(), callback: () => hooks.undo() },
    redo: { name: 'やり直し', disabled: () => !hooks.canRedo(), callback: () => hooks.redo() },
  };
}

export function gridSettings(hooks: GridHooks): Handsontable.GridSettings {
  const shared = SHARED_GRID_OPTIONS.beforeKeyDown;
  const settings = {
    ...SHARED_GRID_OPTIONS,
    undo: false,
    beforeKeyDown(this: Handsontable, event: KeyboardEvent) {
      if (!hooks.beforeKeyDown(event)) {
        shared.call(this, event);
        return;
      }
      event.preventDefault();
      Handsontable.dom.stopImmediatePropagation(event);
    },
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
    beforePaste: hooks.beforePaste,
    contextMenu: { items: contextMenuItems(hooks), callback: hooks.menuCallback },
    afterCreateRow: hooks.afterCreateRow,
    beforeRemoveRow: hooks.beforeRemoveRow,
    afterRemoveRow: hooks.afterRemoveRow,
  };
  return settings as unknown as Handsontable.GridSettings;
}
