// The pending edits of one sheet view: per grid row its key, the
// statements each step of the user makes, and the two lists that follow the
// grid's undo history. Nothing reaches the database before applyEdits.
//
// Every step the grid records in its undo history is tagged with what the view
// made for it (its entry, if any, and the rows it added, removed or gave an
// id), so an undo or redo moves exactly that step's entry and restores exactly
// its rows' keys, however many steps one change made.
import type { Grid, MenuSelection, UndoAction } from '../grid';
import { UNPLACED_ROW, inTable, insertedRow, isPlaced, plannedRow, storedRow, type PlacedRow, type RowKey } from './rowKey';
import {
  appendedOrdinals,
  answerNumber,
  clipboardCells,
  deleteTime,
  lastOrdinalQuery,
  nextOrdinalQuery,
  ordinalAndNeighbourQuery,
  previousOrdinalQuery,
  progressQuery,
  rowInsert,
  rowInsertWithValues,
  rowUpdate,
  softDelete,
  spacedOrdinals,
  withProgress,
} from './editStatements';

export interface PendingStatement {
  value: string;
}

export interface PendingEntry {
  sql: PendingStatement[];
}

interface StepRecord {
  kind: string; // the grid's action type the record belongs to
  entry: PendingEntry | null;
  rows?: RowKey[]; // rows the step inserted or removed, top to bottom
  assigned?: { row: number; before: RowKey; after: RowKey }[];
}

// Where rows the grid appends go in sheet order: after `lo` (the stored
// ordinal of the page's last row), before `hi` (the next stored one, if any).
export interface TailBounds {
  lo: number;
  hi: number | null;
}

export interface EditEngine {
  query(sql: string): Promise<string[][]>;
  update(table: string, list: string[]): Promise<unknown>;
  clipboard(): Promise<string>;
}

export interface EditContext {
  table(): string;
  columns(): string[]; // origins of the grid's columns, in grid order
  changed(): void; // the lists or the rows changed
  notify(text: string): void; // tells the user of an edit not made as asked
}

// Texts of the notices.
export const UNPLACED_ROW_NOTICE = '追加された行の位置を読み取れないため、その行への入力は取り消されました。再読み込みしてからやり直してください';
export const pasteOverflowNotice = (cells: number): string =>
  `貼り付け範囲が最後の列を超えたため、${cells} 個のセルは貼り付けられませんでした`;

const HANDLED_SOURCES = new Set(['edit', 'CopyPaste.paste', 'Autofill.fill']);
const isUndoRedo = (source: string | undefined): boolean => !!source && source.startsWith('UndoRedo.');
const text = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

export class PendingEdits {
  rows: RowKey[] = [];
  pendingEntries: PendingEntry[] = [];
  redoEntries: PendingEntry[] = [];
  nextTemporaryId = -1;

  private grid: Grid | null = null;
  private tail: TailBounds | null = null;
  private handedOut: number[] = []; // every new ordinal given out since the page loaded
  // Records by the number each recorded step carries. The grid hands its undo
  // hooks a JSON copy of the step, which keeps the number.
  private steps = new Map<number, StepRecord>();
  private stepCount = 0;
  private nextStep: StepRecord | null = null; // the record of the step the grid records next
  private restoreKeys: RowKey[] | null = null; // rows an undo or redo puts back
  private inserting: { keys: RowKey[]; entry: PendingEntry } | null = null; // rows the context menu inserts
  private moving: StepRecord | null = null; // the step being undone or redone
  private generation = 0; // grows with every load and every change of the rows

  constructor(
    private context: EditContext,
    private readonly engine: EditEngine,
  ) {}

  // The view that shows these edits now (a sheet shown again hands them on).
  bind(context: EditContext): void {
    this.context = context;
  }

  // A new page: its rows and no pending entries. Called before its grid is
  // built, so that the grid's first drawing shows the page's row headers.
  load(ids: readonly number[], positions: readonly number[], tail: TailBounds | null): void {
    this.rows = ids.map((id, i) => storedRow(id, positions[i]));
    this.pendingEntries = [];
    this.redoEntries = [];
    this.handedOut = [];
    this.tail = tail;
    this.nextStep = null;
    this.steps = new Map();
    this.generation++;
  }

  // The new page's grid, whose history is followed.
  show(grid: Grid): void {
    this.grid = grid;
    const extra = grid.countRows() - this.rows.length; // the empty row of an empty page
    if (extra > 0) this.rows = [...this.rows, ...this.plannedRows(extra)];
    this.followHistory(grid);
  }

  // The grid that shows the rows; only its history is followed.
  attach(grid: Grid): void {
    this.grid = grid;
    this.followHistory(grid);
  }

  // A grid rebuilt from the rows and history of an earlier grid of this page.
  resume(grid: Grid, done: UndoAction[], undone: UndoAction[]): void {
    this.attach(grid);
    if (!grid.undoRedo) return;
    grid.undoRedo.doneActions = done;
    grid.undoRedo.undoneActions = undone;
  }

  // Tags each step as the grid records it.
  private followHistory(grid: Grid): void {
    const history = grid.undoRedo;
    if (!history) return;
    const done = history.done;
    history.done = (action: UndoAction) => {
      const recording = !history.ignoreNewActions;
      done.call(history, action);
      if (!recording) return;
      const step = this.nextStep && this.nextStep.kind === action.actionType ? this.nextStep : { kind: '', entry: null };
      this.nextStep = null;
      action.quorStep = ++this.stepCount;
      this.steps.set(action.quorStep, step);
    };
  }

  private push(entry: PendingEntry): void {
    this.pendingEntries.push(entry);
    this.redoEntries = [];
  }

  // --- grid hooks ---------------------------------------------------------

  // A change of a row the grid added whose place in the sheet is unknown (its
  // neighbours' ordinals could not be read) cannot be stored: it is refused
  // before it reaches the grid, and the user is told.
  beforeChange = (changes: ([number, unknown, unknown, unknown] | null)[], source: string): boolean | void => {
    if (!HANDLED_SOURCES.has(source)) return;
    let refused = 0;
    changes.forEach((change, i) => {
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
    if (!changes || !this.grid) return;
    if (!HANDLED_SOURCES.has(source)) {
      this.nextStep = { kind: 'change', entry: null };
      return;
    }
    const grid = this.grid;
    const table = this.context.table();
    const columns = this.context.columns();
    const handled = new Set<number>();
    const sql: PendingStatement[] = [];
    const assigned: StepRecord['assigned'] = [];
    for (const [row, , before, after] of changes) {
      if (text(before) === text(after) || handled.has(row)) continue;
      handled.add(row);
      const values = grid.getDataAtRow(row).map(text);
      const key = this.rows[row] ?? UNPLACED_ROW;
      if (inTable(key)) {
        sql.push({ value: rowUpdate(table, columns, values, key) });
      } else if (key.kind === 'planned') {
        sql.push({ value: rowInsertWithValues(table, columns, values, key.ordinal) });
        const inserted = insertedRow(this.nextTemporaryId--, key.ordinal);
        assigned.push({ row, before: key, after: inserted });
        this.rows[row] = inserted;
      }
    }
    const entry = sql.length > 0 ? { sql } : null;
    if (entry) this.push(entry);
    this.nextStep = { kind: 'change', entry, assigned };
    this.context.changed();
  };

  afterCreateRow = (index: number, amount: number, source?: string): void => {
    let keys: RowKey[];
    let entry: PendingEntry | null = null;
    if (this.restoreKeys) {
      keys = this.restoreKeys;
      this.restoreKeys = null;
    } else if (this.inserting) {
      ({ keys, entry } = this.inserting);
      this.inserting = null;
    } else {
      keys = this.plannedRows(amount);
    }
    this.rows = [...this.rows.slice(0, index), ...keys, ...this.rows.slice(index)];
    this.generation++;
    if (!isUndoRedo(source) && source !== 'auto') this.nextStep = { kind: 'insert_row', entry, rows: keys };
    this.context.changed();
  };

  beforeRemoveRow = (index: number, amount: number, _rows?: unknown, source?: string): void => {
    if (isUndoRedo(source)) return;
    const removed = this.rows.slice(index, index + amount);
    const table = this.context.table();
    const time = deleteTime(Date.now());
    const sql: PendingStatement[] = [];
    for (const key of removed) {
      if (inTable(key)) sql.push({ value: softDelete(table, time, key) });
    }
    const entry = sql.length > 0 ? { sql } : null;
    if (entry) this.push(entry);
    this.nextStep = { kind: 'remove_row', entry, rows: removed };
  };

  afterRemoveRow = (index: number, amount: number): void => {
    this.rows.splice(index, amount);
    this.generation++;
    this.context.changed();
  };

  beforeUndo = (action?: UndoAction): void => {
    this.moving = this.steps.get(action?.quorStep ?? 0) ?? null;
    if (this.moving?.kind === 'remove_row') this.restoreKeys = this.moving.rows ?? null;
  };

  afterUndo = (): void => {
    const step = this.moving;
    this.moving = null;
    this.restoreKeys = null;
    if (!step) return;
    for (const a of [...(step.assigned ?? [])].reverse()) this.rows[a.row] = a.before;
    if (step.entry) moveEntry(step.entry, this.pendingEntries, this.redoEntries);
    this.context.changed();
  };

  beforeRedo = (action?: UndoAction): void => {
    this.moving = this.steps.get(action?.quorStep ?? 0) ?? null;
    if (this.moving?.kind === 'insert_row') this.restoreKeys = this.moving.rows ?? null;
  };

  afterRedo = (): void => {
    const step = this.moving;
    this.moving = null;
    this.restoreKeys = null;
    if (!step) return;
    for (const a of step.assigned ?? []) this.rows[a.row] = a.after;
    if (step.entry) moveEntry(step.entry, this.redoEntries, this.pendingEntries);
    this.context.changed();
  };

  // The grid's own paste: rows the block needs below the last row are appended
  // first, in one step.
  // Cells that fall right of the last column are left out, and the user is told
  // how many (the grid repeats the block over a larger selection, each row as
  // wide as the block's first line).
  beforePaste = (data: unknown[][]): void => {
    const grid = this.grid;
    const last = grid?.getSelectedLast();
    if (!grid || !last || data.length === 0) return;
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
    else if (key === 'insert_row_above' || key === 'insert_row_below') {
      void this.insertRows(key === 'insert_row_above', selection);
    }
  };

  // --- context menu actions ----------------------------------------------

  // Clipboard text written cell by cell from the start of the last selection,
  // each cell its own change and step; cells right of the last column are left
  // out, and the user is told how many.
  async paste(): Promise<void> {
    const grid = this.grid;
    const start = grid?.getSelectedRangeLast()?.from;
    if (!grid || !start) return;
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
    if (!grid || !range) return;
    const upper = Math.max(0, Math.min(range.start.row, range.end.row));
    const lower = Math.max(range.start.row, range.end.row);
    const k = lower - upper + 1;
    const at = above ? upper : lower + 1;
    const generation = this.generation;
    let bounds: [number, number];
    try {
      bounds = await this.boundsAt(at);
    } catch (e) {
      console.error('行の挿入位置取得エラー:', e);
      return;
    }
    // The rows moved while the engine answered (a load, another edit): drop it.
    if (grid !== this.grid || generation !== this.generation) return;
    const ordinals = spacedOrdinals(bounds[0], bounds[1], k);
    for (const o of ordinals) this.handedOut.push(o);
    const first = this.nextTemporaryId;
    this.nextTemporaryId -= k;
    const entry: PendingEntry = { sql: ordinals.map((o) => ({ value: rowInsert(this.context.table(), o) })) };
    this.push(entry);
    this.inserting = { keys: ordinals.map((o, j) => insertedRow(first - j, o)), entry };
    grid.alter('insert_row', at, k, 'ContextMenu.insertRow');
    this.inserting = null;
  }

  // lo and hi of rows inserted at grid position `at`: right after the row above
  // it in sheet order (its stored ordinal, or its new one), before whatever row
  // comes next there, stored or new; with no row above, right before the row
  // below; with no row at all, after the sheet's last row.
  private async boundsAt(at: number): Promise<[number, number]> {
    const table = this.context.table();
    let above = at - 1;
    while (above >= 0 && !isPlaced(this.rows[above])) above--;
    if (above >= 0) {
      const key = this.rows[above] as PlacedRow;
      let lo: number;
      let next: number | null;
      if (key.kind !== 'stored') {
        lo = key.ordinal;
        next = answerNumber((await this.engine.query(nextOrdinalQuery(table, lo)))[0]?.[0]);
      } else {
        const answer = (await this.engine.query(ordinalAndNeighbourQuery(table, key.id, 'next')))[0];
        if (!answer) throw new Error('row not found');
        lo = Number(answer[0]);
        next = answerNumber(answer[1]);
      }
      const hi = minOf([next, ...this.handedOut.filter((o) => o > lo)]);
      return [lo, hi ?? lo + 1];
    }
    let below = at;
    while (below < this.rows.length && !isPlaced(this.rows[below])) below++;
    if (below < this.rows.length) {
      const key = this.rows[below] as PlacedRow;
      let hi: number;
      let previous: number | null;
      if (key.kind !== 'stored') {
        hi = key.ordinal;
        previous = answerNumber((await this.engine.query(previousOrdinalQuery(table, hi)))[0]?.[0]);
      } else {
        const answer = (await this.engine.query(ordinalAndNeighbourQuery(table, key.id, 'previous')))[0];
        if (!answer) throw new Error('row not found');
        hi = Number(answer[0]);
        previous = answerNumber(answer[1]);
      }
      const lo = maxOf([previous, ...this.handedOut.filter((o) => o < hi)]);
      return [lo ?? hi - 1, hi];
    }
    const last = answerNumber((await this.engine.query(lastOrdinalQuery(table)))[0]?.[0]);
    const lo = maxOf([last, ...this.handedOut]) ?? 0;
    return [lo, lo + 1];
  }

  // Keys of k rows the grid appends at its end: after the page's last row and
  // every row given an ordinal there since the load.
  private plannedRows(k: number): RowKey[] {
    const tail = this.tail;
    if (!tail) return Array.from({ length: k }, () => UNPLACED_ROW);
    const inside = this.handedOut.filter((o) => o > tail.lo && (tail.hi === null || o < tail.hi));
    const lo = maxOf([tail.lo, ...inside]) as number;
    const planned = appendedOrdinals(lo, tail.hi, k);
    for (const p of planned) this.handedOut.push(p);
    return planned.map(plannedRow);
  }

  // --- apply ---------------------------------------------------------------

  // Sends every pending statement in one command. On success the lists empty
  // and `reload` runs. On failure the statements that did run before the
  // failing one are emptied so that no later apply runs them again, entries
  // left with nothing to run go, and the steps that ran leave the grid's undo
  // history (undoing them would show what the database no longer holds).
  async apply(reload: () => void): Promise<boolean> {
    if (this.pendingEntries.length === 0) return false;
    const statements = this.pendingEntries.flatMap((e) => e.sql).filter((s) => s.value !== '');
    const table = this.context.table();
    try {
      await this.engine.update(table, withProgress(statements.map((s) => s.value)));
    } catch (e) {
      console.error('修正反映エラー:', e);
      let ran = 0;
      try {
        ran = Number((await this.engine.query(progressQuery))[0]?.[0] ?? 0);
      } catch (e2) {
        console.error('修正反映の進捗取得エラー:', e2);
      }
      const done = new Set(statements.slice(0, ran));
      const touched = new Set(this.pendingEntries.filter((e) => e.sql.some((s) => done.has(s))));
      for (const s of done) s.value = '';
      this.pendingEntries = this.pendingEntries.filter((e) => e.sql.some((s) => s.value !== ''));
      this.settle(touched);
      this.context.changed();
      return false;
    }
    const grid = this.grid;
    this.pendingEntries = [];
    this.redoEntries = [];
    this.context.changed();
    reload();
    grid?.undoRedo?.clear();
    return true;
  }

  // Takes out of the grid's undo history the newest step whose entry is one of
  // `entries`, with every step before it.
  private settle(entries: ReadonlySet<PendingEntry>): void {
    const history = this.grid?.undoRedo;
    if (!history || entries.size === 0) return;
    let newest = -1;
    history.doneActions.forEach((action, i) => {
      const entry = this.steps.get(action.quorStep ?? 0)?.entry;
      if (entry && entries.has(entry)) newest = i;
    });
    for (const action of history.doneActions.splice(0, newest + 1)) this.steps.delete(action.quorStep ?? 0);
  }
}

function moveEntry(entry: PendingEntry, from: PendingEntry[], to: PendingEntry[]): void {
  const at = from.lastIndexOf(entry);
  if (at < 0) return;
  from.splice(at, 1);
  to.push(entry);
}

function minOf(values: readonly (number | null)[]): number | null {
  let m: number | null = null;
  for (const v of values) if (v !== null && (m === null || v < m)) m = v;
  return m;
}

function maxOf(values: readonly (number | null)[]): number | null {
  let m: number | null = null;
  for (const v of values) if (v !== null && (m === null || v > m)) m = v;
  return m;
}
