// What a sheet's view leaves behind when its tab is left, so that the view
// shown again comes back with its page position, its pending edits and its
// undo history. Held by table name while the sheet is open, by the main
// screen's shared state.
import type { PendingEdits } from './edits/pendingEdits';
import type { ScrollPosition, SelectionRange, UndoAction } from './grid';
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
  scroll: ScrollPosition;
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

export class SheetMemories {
  private readonly memories = new Map<string, SheetMemory>();

  get(table: string): SheetMemory | undefined {
    return this.memories.get(table);
  }

  remember(table: string, memory: SheetMemory): void {
    this.memories.set(table, memory);
  }

  forget(table: string): void {
    this.memories.delete(table);
  }

  // Drops what closed or renamed sheets left behind.
  forgetClosed(open: readonly string[]): void {
    for (const table of [...this.memories.keys()]) if (!open.includes(table)) this.memories.delete(table);
  }
}
