// The calls of Handsontable 6.2.2 that the sheet view and its edits make, typed
// as they behave (the package's own typings are incomplete or wrong here).

export interface CellCoords {
  row: number;
  col: number;
}

export interface CellRange {
  from: CellCoords;
  to: CellCoords;
}

export interface Grid {
  rootElement: HTMLElement;
  countRows(): number;
  countCols(): number;
  getDataAtRow(row: number): unknown[];
  propToCol(prop: number): number; // the grid column of a data column
  getData(row: number, col: number, row2: number, col2: number): unknown[][];
  loadData(data: unknown[][]): void; // rows in the grid's own column order
  getActiveEditor(): { isOpened(): boolean } | undefined;
  getSelected(): [number, number, number, number][] | undefined;
  getSelectedLast(): [number, number, number, number] | undefined;
  getSelectedRangeLast(): CellRange | undefined;
  selectCells(ranges: [number, number, number, number][]): boolean;
  setDataAtCell(row: number, col: number, value: string, source?: string): void;
  alter(action: 'insert_row' | 'remove_row', index: number, amount: number, source?: string): void;
  addHook(name: string, fn: (...args: never[]) => void): void;
  getPlugin(name: 'manualColumnResize'): { setManualSize(column: number, width: number): void };
  getColHeader(col: number): string;
  updateSettings(settings: Record<string, unknown>): void;
  render(): void;
  destroy(): void;
}

// A selection as ranges of (start row, start column, end row, end column).
export type SelectionRange = [number, number, number, number];

// The grid's scroll offsets, in pixels.
export type ScrollPosition = { top: number; left: number };

// The context menu's selection handed to its callback.
export interface MenuSelection {
  start: CellCoords;
  end: CellCoords;
}
