// The pending edits of one sheet: what the user changed and has not applied,
// in the order it was made, with the undo and redo steps. It belongs to the
// sheet, not to the page on screen: a page load of any kind keeps it, and
// every page is drawn as its rows from the engine with these edits laid over
// them (pageView). Nothing here knows the grid or the engine; the statements
// are made from the edits with the sheet's table name of the moment, so a
// renamed table keeps them.
//
// Rows are named by their stored id, or, for a row inserted here and not yet
// applied, by a temporary id (below 0) and the ordinal its insert writes, by
// which its later statements find it. An inserted row is shown next to the
// row it was inserted at (its anchor), on whatever page shows that row.
import type { RowKey } from './rowKey';
import { insertedRow, storedRow } from './rowKey';
import { rowInsert, rowInsertWithValues, rowUpdateById, rowUpdateByOrdinal, softDeleteById, softDeleteByOrdinal } from './editStatements';

// A row of the sheet: stored (its id) or inserted here (its temporary id).
export type RowRef = { kind: 'stored'; id: number } | { kind: 'inserted'; id: number };

// Where an inserted row is shown: right after or right before a row; with no
// row, at the end of the sheet.
export interface Anchor {
  row: RowRef | null;
  side: 'after' | 'before';
}

// Cell texts by column (the `col_N` names), in grid order.
export interface Cells {
  columns: string[];
  values: string[];
}

// One statement's worth of edit.
export type Edit =
  | { op: 'update'; row: RowRef; ordinal: number | null; cells: Cells } // ordinal: of an inserted row
  | { op: 'insert'; id: number; ordinal: number; anchor: Anchor; cells: Cells | null }
  | { op: 'delete'; row: RowRef; ordinal: number | null; time: number };

// One undoable step: what one user action made.
export interface Step {
  edits: Edit[];
}

export interface EditState {
  done: Step[]; // pending, oldest first
  floor: number; // steps of `done` below this index cannot be undone: part of them ran
  undone: Step[]; // undone and not redone, the most recently undone last
  settled: Edit[]; // ran in a failed apply; shown until the next page load
  rekeyed: ReadonlyMap<number, number>; // temporary id -> stored id of rows a failed apply stored
  nextTemporaryId: number;
  handedOut: readonly number[]; // every ordinal given to a new row
}

export const emptyEdits = (): EditState => ({
  done: [],
  floor: 0,
  undone: [],
  settled: [],
  rekeyed: new Map(),
  nextTemporaryId: -1,
  handedOut: [],
});

export const pendingCount = (s: EditState): number => s.done.length;
export const canUndo = (s: EditState): boolean => s.done.length > s.floor;
export const canRedo = (s: EditState): boolean => s.undone.length > 0;

export const storedRef = (id: number): RowRef => ({ kind: 'stored', id });
export const insertedRef = (id: number): RowRef => ({ kind: 'inserted', id });

// The row a grid row's key names, if it is in the table or pending there.
export function refOf(key: RowKey | undefined): RowRef | null {
  if (key?.kind === 'stored') return storedRef(key.id);
  if (key?.kind === 'inserted') return insertedRef(key.id);
  return null;
}

function withStep(s: EditState, step: Step): EditState {
  if (step.edits.length === 0) return s;
  return { ...s, done: [...s.done, step], undone: [] };
}

// --- steps -----------------------------------------------------------------

// A changed grid row: its position in the grid and its cells as they are now.
export interface ChangedRow {
  at: number;
  cells: Cells;
}

// One change of the grid (typing, a paste, a fill) over a grid whose rows
// have `keys`: a statement per changed row, top to bottom. A row the grid
// added by itself (key "planned") is inserted with its values, after the row
// above it, and becomes a row inserted here. Answers the grid's keys after it.
export function recordChange(s: EditState, keys: readonly RowKey[], rows: readonly ChangedRow[]): { state: EditState; keys: RowKey[] } {
  let next = s.nextTemporaryId;
  const handedOut = [...s.handedOut];
  const after = [...keys];
  const edits: Edit[] = [];
  for (const { at, cells } of [...rows].sort((a, b) => a.at - b.at)) {
    const key = after[at];
    if (key?.kind === 'stored') edits.push({ op: 'update', row: storedRef(key.id), ordinal: null, cells });
    else if (key?.kind === 'inserted') edits.push({ op: 'update', row: insertedRef(key.id), ordinal: key.ordinal, cells });
    else if (key?.kind === 'planned') {
      const id = next--;
      edits.push({ op: 'insert', id, ordinal: key.ordinal, anchor: anchorAt(after, at), cells });
      if (!handedOut.includes(key.ordinal)) handedOut.push(key.ordinal);
      after[at] = insertedRow(id, key.ordinal);
    }
  }
  return { state: withStep({ ...s, nextTemporaryId: next, handedOut }, { edits }), keys: after };
}

// Rows inserted from the context menu at `anchor`, top to bottom, with their
// ordinals; each row after the first is anchored after the one above it.
export function recordInsert(s: EditState, ordinals: readonly number[], anchor: Anchor): { state: EditState; keys: RowKey[] } {
  let next = s.nextTemporaryId;
  const edits: Edit[] = [];
  const keys: RowKey[] = [];
  let at = anchor;
  for (const ordinal of ordinals) {
    const id = next--;
    edits.push({ op: 'insert', id, ordinal, anchor: at, cells: null });
    keys.push(insertedRow(id, ordinal));
    at = { row: insertedRef(id), side: 'after' };
  }
  const state = withStep({ ...s, nextTemporaryId: next, handedOut: [...s.handedOut, ...ordinals] }, { edits });
  return { state, keys };
}

// Rows deleted in one step (one block of adjacent grid rows), top to bottom.
// Rows the grid added by itself are not in the table: they make nothing.
export function recordDelete(s: EditState, keys: readonly RowKey[], time: number): EditState {
  const edits: Edit[] = [];
  for (const key of keys) {
    if (key.kind === 'stored') edits.push({ op: 'delete', row: storedRef(key.id), ordinal: null, time });
    else if (key.kind === 'inserted') edits.push({ op: 'delete', row: insertedRef(key.id), ordinal: key.ordinal, time });
  }
  return withStep(s, { edits });
}

export function undo(s: EditState): EditState {
  if (!canUndo(s)) return s;
  const step = s.done[s.done.length - 1];
  return { ...s, done: s.done.slice(0, -1), undone: [...s.undone, step] };
}

export function redo(s: EditState): EditState {
  if (!canRedo(s)) return s;
  const step = s.undone[s.undone.length - 1];
  return { ...s, done: [...s.done, step], undone: s.undone.slice(0, -1) };
}

// Drops every pending edit and the undo history.
export const discard = (s: EditState): EditState => ({ ...emptyEdits(), nextTemporaryId: s.nextTemporaryId, handedOut: s.handedOut });

// --- apply -----------------------------------------------------------------

function statementOf(edit: Edit, table: string): string {
  switch (edit.op) {
    case 'update':
      return edit.row.kind === 'stored'
        ? rowUpdateById(table, edit.cells.columns, edit.cells.values, edit.row.id)
        : rowUpdateByOrdinal(table, edit.cells.columns, edit.cells.values, edit.ordinal ?? 0);
    case 'insert':
      return edit.cells
        ? rowInsertWithValues(table, edit.cells.columns, edit.cells.values, edit.ordinal)
        : rowInsert(table, edit.ordinal);
    case 'delete':
      return edit.row.kind === 'stored'
        ? softDeleteById(table, edit.time, edit.row.id)
        : softDeleteByOrdinal(table, edit.time, edit.ordinal ?? 0);
  }
}

export const stepStatements = (step: Step, table: string): string[] => step.edits.map((e) => statementOf(e, table));

// Every pending statement, in the order the edits were made.
export const pendingStatements = (s: EditState, table: string): string[] => s.done.flatMap((step) => stepStatements(step, table));

// The pending edit of the n-th pending statement (from 0).
export const pendingEdit = (s: EditState, n: number): Edit | undefined => s.done.flatMap((step) => step.edits)[n];

// A successful apply: nothing is pending any more.
export const applied = discard;

// A failed apply whose first `ran` statements ran: they leave the pending
// edits and the undo history (undoing them would show what the database no
// longer holds) but stay shown until the next page load; a step that ran in
// part keeps the rest of its statements, pending and no longer undoable.
export function settle(s: EditState, ran: number): EditState {
  if (ran <= 0) return s;
  const settled = [...s.settled];
  const done: Step[] = [];
  let left = ran;
  let removed = 0;
  let partial = false;
  for (const step of s.done) {
    if (left >= step.edits.length) {
      settled.push(...step.edits);
      left -= step.edits.length;
      removed++;
      continue;
    }
    if (left > 0) {
      settled.push(...step.edits.slice(0, left));
      done.push({ edits: step.edits.slice(left) });
      partial = true;
      left = 0;
      continue;
    }
    done.push(step);
  }
  const floor = Math.max(partial ? 1 : 0, s.floor - removed);
  return { ...s, done, floor: Math.min(floor, done.length), settled };
}

// Rows inserted by the settled edits that later pending edits name: their
// temporary ids, to be given their stored ids (rekey) so that the pending
// values still show on them once the page holds them as stored rows.
export function settledInserts(s: EditState): { id: number; ordinal: number }[] {
  const named = new Set(s.done.flatMap((step) => step.edits).flatMap((e) => (e.op === 'insert' ? [] : e.row.kind === 'inserted' ? [e.row.id] : [])));
  return s.settled.flatMap((e) => (e.op === 'insert' && named.has(e.id) && !s.rekeyed.has(e.id) ? [{ id: e.id, ordinal: e.ordinal }] : []));
}

export function rekey(s: EditState, temporary: number, stored: number): EditState {
  const rekeyed = new Map(s.rekeyed);
  rekeyed.set(temporary, stored);
  return { ...s, rekeyed };
}

// A new page from the engine holds what the settled edits wrote.
export const pageLoaded = (s: EditState): EditState => (s.settled.length === 0 ? s : { ...s, settled: [] });

// --- the page as shown -----------------------------------------------------

// One page of the sheet as the engine answered it: per row its id, its
// position in the sheet and its texts in `columns`; `atEnd` when no row of
// the sheet (in this page's order) comes after the page.
export interface BasePage {
  ids: readonly number[];
  positions: readonly number[];
  data: readonly (readonly string[])[];
  columns: readonly string[];
  atEnd: boolean;
}

export interface PageView {
  keys: RowKey[];
  data: string[][];
}

const refName = (r: RowRef): string => `${r.kind === 'stored' ? 's' : 'i'}${r.id}`;

// The page with the edits laid over it: pending values in their cells,
// deleted rows left out, inserted rows next to their anchors. A row without
// pending values is the page's own row (the same array), so that a page of
// a million rows is not copied.
export function pageView(s: EditState, base: BasePage): PageView {
  const edits = [...s.settled, ...s.done.flatMap((step) => step.edits)];
  if (edits.length === 0) {
    return { keys: base.ids.map((id, i) => storedRow(id, base.positions[i])), data: base.data.slice() as string[][] };
  }
  // A row a failed apply stored is a stored row once the page holds it.
  const named = (r: RowRef): string => {
    const stored = r.kind === 'inserted' ? s.rekeyed.get(r.id) : undefined;
    return stored !== undefined && base.ids.includes(stored) ? refName(storedRef(stored)) : refName(r);
  };
  const cells = new Map<string, Map<string, string>>();
  const put = (name: string, c: Cells) => {
    const row = cells.get(name) ?? new Map<string, string>();
    c.columns.forEach((column, i) => row.set(column, c.values[i] ?? ''));
    cells.set(name, row);
  };
  const deleted = new Set<string>();
  const inserted: { name: string; key: RowKey; anchor: Anchor }[] = [];
  for (const e of edits) {
    if (e.op === 'update') put(named(e.row), e.cells);
    else if (e.op === 'delete') deleted.add(named(e.row));
    else {
      const name = named(insertedRef(e.id));
      if (e.cells) put(name, e.cells);
      // Not placed when the page holds it as a stored row.
      if (name === refName(insertedRef(e.id))) inserted.push({ name, key: insertedRow(e.id, e.ordinal), anchor: e.anchor });
    }
  }

  const rows: { name: string; key: RowKey; base: readonly string[] | null }[] = base.ids.map((id, i) => ({
    name: refName(storedRef(id)),
    key: storedRow(id, base.positions[i]),
    base: base.data[i] ?? [],
  }));
  // In the order they were made: a newer row next to the same anchor is the
  // nearer one after it, the farther one before it, as their ordinals are.
  for (const { name, key, anchor } of inserted) {
    const row = { name, key, base: null };
    if (anchor.row === null) {
      if (base.atEnd) rows.push(row);
      continue;
    }
    const at = rows.findIndex((r) => r.name === named(anchor.row as RowRef));
    if (at < 0) continue;
    rows.splice(anchor.side === 'after' ? at + 1 : at, 0, row);
  }

  const shown = rows.filter((r) => !deleted.has(r.name));
  return {
    keys: shown.map((r) => r.key),
    data: shown.map((r) => {
      const pending = cells.get(r.name);
      if (!pending && r.base) return r.base as string[];
      return base.columns.map((column, c) => pending?.get(column) ?? r.base?.[c] ?? '');
    }),
  };
}

// The anchor of a row put at grid position `at` of a grid whose rows have
// `keys`: after the nearest row above it in the table, else before the
// nearest below it, else the end of the sheet.
export function anchorAt(keys: readonly (RowKey | undefined)[], at: number): Anchor {
  for (let i = at - 1; i >= 0; i--) {
    const r = refOf(keys[i]);
    if (r) return { row: r, side: 'after' };
  }
  for (let i = at; i < keys.length; i++) {
    const r = refOf(keys[i]);
    if (r) return { row: r, side: 'before' };
  }
  return { row: null, side: 'after' };
}
