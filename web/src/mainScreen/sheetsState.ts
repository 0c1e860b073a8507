// What the sheets share beyond one view and beyond the sheet screen: each
// sheet's column settings, pending edits and what its view left behind, and
// the mode the engine runs in (it keeps it while no sheet is open). Owned by
// the main screen, handed down as a context.
import { createContext, useContext } from 'react';
import { ColumnSettingsCache } from '../sheetView/columnSettings';
import { ByTable, type SheetMemory } from '../sheetView/sheetMemory';
import { SheetEdits } from '../sheetView/edits/sheetEdits';

export class SheetsState {
  readonly columnSettings = new ColumnSettingsCache();
  readonly memories = new ByTable<SheetMemory>();
  private readonly edits = new ByTable<SheetEdits>();
  private fileBase = false;

  // The sheet's pending edits, made at first use.
  editsOf(table: string): SheetEdits {
    let edits = this.edits.get(table);
    if (!edits) {
      edits = new SheetEdits();
      this.edits.set(table, edits);
    }
    return edits;
  }

  // A renamed table keeps its column settings, edits and page.
  renameSheet(from: string, to: string): void {
    this.columnSettings.rename(from, to);
    this.memories.rename(from, to);
    this.edits.rename(from, to);
  }

  // What closed sheets left behind goes.
  forgetClosed(open: readonly string[]): void {
    this.memories.forgetClosed(open);
    this.edits.forgetClosed(open);
  }

  // Whether the engine's data is in a database file, as last shown.
  get isInFileBase(): boolean {
    return this.fileBase;
  }

  keepMode(isInFileBase: boolean): void {
    this.fileBase = isInFileBase;
  }
}

export const SheetsStateContext = createContext<SheetsState | null>(null);

export function useSheetsState(): SheetsState {
  const state = useContext(SheetsStateContext);
  if (!state) throw new Error('SheetsStateContext is not provided');
  return state;
}
