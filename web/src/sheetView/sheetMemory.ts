// What a sheet's view leaves behind when its tab is left, so that the view
// shown again comes back with its page position, its pending edits and its
// undo history. Held by table name while the sheet is open.
import type { PendingEdits } from './edits/pendingEdits';
import type { SelectionRange, UndoAction } from './grid';
import type { ColumnSetting } from '../native/engineTypes';

// The grid as it was: its rows (as the grid holds them, columns in the order
// the grid was built with), its columns in that order and in the order shown,
// and its undo history.
export interface GridPage {
  data: unknown[][];
  built: ColumnSetting[];
  shown: ColumnSetting[];
  done: UndoAction[];
  undone: UndoAction[];
  scroll: { top: number; left: number };
}

export interface SheetMemory {
  edits: PendingEdits;
  pageSize: number;
  offset: number;
  total: number;
  matched: number | null; // rows that pass the filters, null without filters
  selection: SelectionRange[];
  page: GridPage | null; // kept only while it holds edits or undo history
}

const memories = new Map<string, SheetMemory>();

export const sheetMemory = (table: string): SheetMemory | undefined => memories.get(table);

export function rememberSheet(table: string, memory: SheetMemory): void {
  memories.set(table, memory);
}

export function forgetSheet(table: string): void {
  memories.delete(table);
}

// Drops what closed or renamed sheets left behind.
export function forgetClosedSheets(open: readonly string[]): void {
  for (const table of [...memories.keys()]) if (!open.includes(table)) memories.delete(table);
}
