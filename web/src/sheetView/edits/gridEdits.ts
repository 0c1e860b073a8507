// The sheet's pending edits as the grid on screen sees them: it draws each
// page as the engine's rows with the edits laid over them, keeps per grid row
// its key, and turns what the user does in the grid (typing, pastes, fills,
// the context menu's inserts and deletes, undo and redo) into steps of the
// sheet's edit model. The grid library's own undo history is off: undo and
// redo are the model's, so they outlive every page and grid.
import type { Grid, MenuSelection } from '../grid';
import { isPlaced, type RowKey } from './rowKey';
import { clipboardCells, deleteTime, spacedOrdinals } from './editStatements';
import {
  anchorAt,
  canRedo,
  canUndo,
  pageLoaded,
  pageView,
  recordChange,
  recordDelete,
  recordInsert,
  redo,
  stepStatements,
  undo,
  type BasePage,
  type Cells,
  type ChangedRow,
  type Step,
} from './editModel';
import { boundsAt, plannedRows, type OrdinalEngine, type TailBounds } from './ordinalPlanner';
import type { SheetEdits } from './sheetEdits';
import { isClipped } from '../../common/cellText';

export interface EditEngine extends OrdinalEngine {
  clipboard(): Promise<string>;
}

export interface EditContext {
  table(): string;
  columns(): string[]; // origins of the grid's columns, in grid order
  writable(): boolean; // false while the view must not change cells (a busy view, a missing table)
  notify(text: string): void; // tells the user of an edit not made as asked
}

// Texts of the notices.
export const UNPLACED_ROW_NOTICE = '追加された行の位置を読み取れないため、その行への入力は取り消されました。再読み込みしてからやり直してください';
export const pasteOverflowNotice = (cells: number): string =>
  `貼り付け範囲が最後の列を超えたため、${cells} 個のセルは貼り付けられませんでした`;

const HANDLED_SOURCES = new Set(['edit', 'CopyPaste.paste', 'Autofill.fill']);
const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

// A pending step as the end-to-end tests read it: its statements.
export interface PendingEntry {
  sql: { value: string }[];
}

export class GridEdits {
  rows: RowKey[] = []; // per grid row, its key
  private grid: Grid | null = null;
  private base: BasePage | null = null;
  private tail: TailBounds | null = null;
  private planned: number[] = []; // ordinals of the rows the grid appended to this page
  // The grid writes into the page's row arrays it was handed: a row of the
  // page is copied before its first change, so the page stays as the engine
  // answered it for every later drawing.
  private shared = new Set<number>(); // ids of page rows the grid holds as they are
  private baseIndex = new Map<number, number>(); // id -> row of the page
  private generation = 0; // grows with every load and every change of the rows

  constructor(
    readonly sheet: SheetEdits,
    private readonly context: EditContext,
    private readonly engine: EditEngine,
  ) {}

  get pendingEntries(): PendingEntry[] {
    return this.entries(this.sheet.state.done);
  }

  get redoEntries(): PendingEntry[] {
    return this.entries(this.sheet.state.undone);
  }

  private entries(steps: readonly Step[]): PendingEntry[] {
    const table = this.context.table();
    return steps.map((step) => ({ sql: stepStatements(step, table).map((value) => ({ value })) }));
  }

  // A new page from the engine: the rows to build its grid with, the edits
  // laid over them. Called before the grid is built, so that its first
  // drawing shows the page's row headers.
  load(base: BasePage, tail: TailBounds | null): string[][] {
    this.sheet.update(pageLoaded);
    this.base = { ...base, data: base.data.slice() };
    this.baseIndex = new Map(base.ids.map((id, i) => [id, i]));
    this.tail = tail;
    this.planned = [];
    this.generation++;
    return this.view();
  }

  // The page as the model lays it out now, for the grid.
  private view(): string[][] {
    const base = this.base as BasePage;
    const view = pageView(this.sheet.state, base);
    this.rows = view.keys;
    this.shared = new Set(base.ids);
    return view.data;
  }

  // Copies the page's row before the grid writes into it.
  private protect(row: number): void {
    const key = this.rows[row];
    if (!this.base || key?.kind !== 'stored' || !this.shared.delete(key.id)) return;
    const at = this.baseIndex.get(key.id);
    if (at === undefined) return;
    const data = this.base.data as string[][];
    data[at] = [...data[at]];
  }

  // The page's grid: rows it shows beyond the page's (the one empty row of
  // an empty page) are rows it added by itself.
  show(grid: Grid): void {
    this.grid = grid;
    const extra = grid.countRows() - this.rows.length;
    if (extra > 0) this.rows = [...this.rows, ...this.plan(extra)];
  }

  // The grid that shows no page yet.
  attach(grid: Grid): void {
    this.grid = grid;
  }

  // Draws the page again from the model (after an undo, a redo or an insert),
  // keeping the selection where it fits.
  private redraw(): void {
    const grid = this.grid;
    if (!grid || !this.base) return;
    const selected = grid.getSelected() ?? [];
    const data = this.view();
    this.planned = [];
    this.generation++;
    grid.loadData(data);
    this.show(grid);
    const rows = grid.countRows();
    const cols = grid.countCols();
    const fits = selected.filter(([r1, c1, r2, c2]) => Math.max(r1, r2) < rows && Math.max(c1, c2) < cols && Math.min(r1, r2, c1, c2) >= 0);
    if (fits.length > 0) grid.selectCells(fits);
  }

  private plan(k: number): RowKey[] {
    const keys = plannedRows(this.tail, [...this.sheet.state.handedOut, ...this.planned], k);
    for (const key of keys) if (key.kind === 'planned') this.planned.push(key.ordinal);
    return keys;
  }

  // --- grid hooks ---------------------------------------------------------

  // A change of a row the grid added whose place in the sheet is unknown (its
  // neighbours' ordinals could not be read) cannot be stored: it is refused
  // before it reaches the grid, and the user is told.
  beforeChange = (changes: ([number, unknown, unknown, unknown] | null)[], source: string): boolean | void => {
    if (!HANDLED_SOURCES.has(source)) return;
    if (!this.context.writable()) return false;
    let refused = 0;
    changes.forEach((change, i) => {
      if (change) this.protect(change[0]);
      if (!change || this.placed(change[0])) return;
      changes[i] = null;
      refused++;
    });
    if (refused === 0) return;
    this.context.notify(UNPLACED_ROW_NOTICE);
    if (changes.every((c) => c === null)) return false;
  };

  // Whether a change of grid row `row` can be stored; a row past the last one
  // is appended by the grid at its place after the page.
  private placed(row: number): boolean {
    const key = this.rows[row];
    if (!key) return this.tail !== null;
    return isPlaced(key);
  }

  afterChange = (changes: [number, unknown, unknown, unknown][] | null, source: string): void => {
    const grid = this.grid;
    if (!changes || !grid || !HANDLED_SOURCES.has(source)) return;
    const columns = this.context.columns();
    const handled = new Set<number>();
    const changed: ChangedRow[] = [];
    for (const [row, , before, after] of changes) {
      if (text(before) === text(after) || handled.has(row)) continue;
      handled.add(row);
      // A very long text the change left as it was is not sent back: the
      // table holds it already, and it would make the apply slow.
      const touched = new Set(changes.filter((c) => c[0] === row).map((c) => grid.propToCol(c[1] as number)));
      const values = grid.getDataAtRow(row).map(text);
      const kept = columns.flatMap((_, i) => (isClipped(values[i]) && !touched.has(i) ? [] : [i]));
      const cells: Cells = { columns: kept.map((i) => columns[i]), values: kept.map((i) => values[i]) };
      changed.push({ at: row, cells });
    }
    if (changed.length === 0) return;
    let keys = this.rows;
    this.sheet.update((s) => {
      const made = recordChange(s, this.rows, changed);
      keys = made.keys;
      return made.state;
    });
    this.rows = keys;
  };

  // Rows the grid appends (a paste or a fill below the last row).
  afterCreateRow = (index: number, amount: number): void => {
    this.rows = [...this.rows.slice(0, index), ...this.plan(amount), ...this.rows.slice(index)];
    this.generation++;
  };

  // The context menu's "行を削除": the grid removes each block of adjacent
  // selected rows itself, one block a call; each block is one step.
  beforeRemoveRow = (index: number, amount: number): boolean | void => {
    if (!this.context.writable()) return false;
    const removed = this.rows.slice(index, index + amount);
    const time = deleteTime(Date.now());
    this.sheet.update((s) => recordDelete(s, removed, time));
  };

  afterRemoveRow = (index: number, amount: number): void => {
    this.rows = [...this.rows.slice(0, index), ...this.rows.slice(index + amount)];
    this.generation++;
  };

  // Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, unless a cell's editor is open.
  beforeKeyDown = (event: KeyboardEvent): boolean => {
    const ctrl = (event.ctrlKey || event.metaKey) && !event.altKey;
    if (!ctrl || !this.grid || this.grid.getActiveEditor()?.isOpened()) return false;
    const key = event.key.toLowerCase();
    if (key === 'y' || (key === 'z' && event.shiftKey)) this.redo();
    else if (key === 'z') this.undo();
    else return false;
    return true;
  };

  canUndo = (): boolean => canUndo(this.sheet.state);
  canRedo = (): boolean => canRedo(this.sheet.state);

  undo(): void {
    if (!this.context.writable() || !canUndo(this.sheet.state)) return;
    this.sheet.update(undo);
    this.redraw();
  }

  redo(): void {
    if (!this.context.writable() || !canRedo(this.sheet.state)) return;
    this.sheet.update(redo);
    this.redraw();
  }

  // The grid's own paste: rows the block needs below the last row are appended
  // first. Cells that fall right of the last column are left out, and the user
  // is told how many (the grid repeats the block over a larger selection, each
  // row as wide as the block's first line).
  beforePaste = (data: unknown[][]): void => {
    const grid = this.grid;
    const last = grid?.getSelectedLast();
    if (!grid || !last || data.length === 0 || !this.context.writable()) return;
    const startRow = Math.min(last[0], last[2]);
    const missing = startRow + data.length - grid.countRows();
    if (missing > 0) grid.alter('insert_row', grid.countRows(), missing, 'CopyPaste.paste');
    const rows = Math.max(last[0], last[2], startRow + data.length - 1) - startRow + 1;
    const startCol = Math.min(last[1], last[3]);
    const endCol = Math.max(last[1], last[3], startCol + (data[0]?.length ?? 0) - 1);
    const outside = Math.min(endCol - startCol + 1, endCol - (grid.countCols() - 1));
    if (outside > 0) this.context.notify(pasteOverflowNotice(rows * outside));
  };

  // The context menu's own items.
  menuCallback = (key: string, selection: MenuSelection[]): void => {
    if (key === 'paste') void this.paste();
    else if (key === 'insert_row_above' || key === 'insert_row_below') void this.insertRows(key === 'insert_row_above', selection);
  };

  // --- context menu actions ----------------------------------------------

  // Clipboard text written cell by cell from the start of the last selection,
  // each cell its own change and step; cells right of the last column are left
  // out, and the user is told how many.
  async paste(): Promise<void> {
    const grid = this.grid;
    const start = grid?.getSelectedRangeLast()?.from;
    if (!grid || !start || !this.context.writable()) return;
    let clip: string;
    try {
      clip = await this.engine.clipboard();
    } catch {
      return;
    }
    if (grid !== this.grid) return;
    const cells = clipboardCells(clip);
    let outside = 0;
    for (let i = 0; i < cells.length; i++) {
      for (let j = 0; j < cells[i].length; j++) {
        const col = start.col + j;
        if (col >= grid.countCols()) outside++;
        else grid.setDataAtCell(start.row + i, col, cells[i][j], 'edit');
      }
    }
    if (outside > 0) this.context.notify(pasteOverflowNotice(outside));
  }

  async insertRows(above: boolean, selection: readonly MenuSelection[]): Promise<void> {
    const grid = this.grid;
    const range = selection[0];
    if (!grid || !range || !this.context.writable()) return;
    const upper = Math.max(0, Math.min(range.start.row, range.end.row));
    const lower = Math.max(range.start.row, range.end.row);
    const k = lower - upper + 1;
    const at = above ? upper : lower + 1;
    const generation = this.generation;
    const table = this.context.table();
    let bounds: [number, number];
    try {
      bounds = await boundsAt(this.engine, table, this.rows, at, [...this.sheet.state.handedOut, ...this.planned]);
    } catch (e) {
      console.error('行の挿入位置取得エラー:', e);
      return;
    }
    // The rows moved while the engine answered (a load, another edit): drop it.
    if (grid !== this.grid || generation !== this.generation) return;
    const ordinals = spacedOrdinals(bounds[0], bounds[1], k);
    const anchor = anchorAt(this.rows, at);
    this.sheet.update((s) => recordInsert(s, ordinals, anchor).state);
    this.redraw();
  }
}
