// What the sheets share beyond one view and beyond the sheet screen: each
// sheet's column settings and what its view left behind, and the mode the
// engine runs in (it keeps it while no sheet is open). Owned by the main screen,
// handed down as a context.
import { createContext, useContext } from 'react';
import { ColumnSettingsCache } from '../sheetView/columnSettings';
import { SheetMemories } from '../sheetView/sheetMemory';

export class SheetsState {
  readonly columnSettings = new ColumnSettingsCache();
  readonly memories = new SheetMemories();
  private fileBase = false;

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
