import { describe, expect, test } from 'vitest';
import { GridEdits, UNPLACED_ROW_NOTICE, type EditContext } from './gridEdits';
import { SheetEdits } from './sheetEdits';
import type { Grid } from '../grid';
import { CELL_TEXT_LIMIT } from '../../common/cellText';

// A grid of rows of two cells, as far as the edits read it.
function fakeGrid(rows: string[][]): Grid {
  return { countRows: () => rows.length, getDataAtRow: (r: number) => rows[r], propToCol: (p: number) => p } as unknown as Grid;
}

function editsOn(rows: string[][], tail: { lo: number; hi: number | null } | null) {
  const notices: string[] = [];
  const context: EditContext = { table: () => 'T', columns: () => ['col_1', 'col_2'], writable: () => true, notify: (t) => notices.push(t) };
  const engine = { query: async () => [], clipboard: async () => '' };
  const edits = new GridEdits(new SheetEdits(), context, engine);
  // Two stored rows; the grid shows one more row it added by itself.
  edits.load({ ids: [11, 12], positions: [1, 2], data: rows.slice(0, 2), columns: ['col_1', 'col_2'], atEnd: true }, tail);
  edits.show(fakeGrid(rows));
  return { edits, notices };
}

describe('rows the grid added', () => {
  const rows = () => [['a', 'b'], ['c', 'd'], ['', '']];

  test('whose place is unknown: their changes are refused and the user told', () => {
    const { edits, notices } = editsOn(rows(), null);
    expect(edits.beforeChange([[2, 0, '', 'x']], 'CopyPaste.paste')).toBe(false);
    const mixed: ([number, unknown, unknown, unknown] | null)[] = [[1, 0, 'c', 'y'], [2, 0, '', 'x'], [3, 1, null, 'z']];
    expect(edits.beforeChange(mixed, 'Autofill.fill')).toBeUndefined();
    expect(mixed).toEqual([[1, 0, 'c', 'y'], null, null]);
    expect(notices).toEqual([UNPLACED_ROW_NOTICE, UNPLACED_ROW_NOTICE]);
  });

  test('after the page: their changes are queued as inserts at the planned ordinal', () => {
    const typed = rows();
    typed[2][0] = 'x';
    const { edits, notices } = editsOn(typed, { lo: 2, hi: null });
    const changes: [number, unknown, unknown, unknown][] = [[2, 0, '', 'x']];
    expect(edits.beforeChange(changes, 'edit')).toBeUndefined();
    edits.afterChange(changes, 'edit');
    expect(notices).toEqual([]);
    expect(edits.pendingEntries.map((e) => e.sql.map((s) => s.value))).toEqual([
      [`INSERT INTO "T" ("ordinal", "col_1", "col_2", "col_1_real", "col_2_real", "col_1_date", "col_2_date") VALUES (3, 'x', '', NULL, NULL, NULL, NULL);`],
    ]);
    expect(edits.rows[2]).toEqual({ kind: 'inserted', id: -1, ordinal: 3 });
  });

  test('changes of other sources pass untouched', () => {
    const { edits, notices } = editsOn(rows(), null);
    const changes: [number, unknown, unknown, unknown][] = [[2, 0, '', 'x']];
    expect(edits.beforeChange(changes, 'loadData')).toBeUndefined();
    edits.afterChange(changes, 'loadData');
    expect(changes).toEqual([[2, 0, '', 'x']]);
    expect(notices).toEqual([]);
    expect(edits.pendingEntries).toEqual([]);
  });
});

describe('the page the grid writes into', () => {
  test('an undone change shows the text the engine answered, whatever the grid wrote', () => {
    const context: EditContext = { table: () => 'T', columns: () => ['col_1', 'col_2'], writable: () => true, notify: () => {} };
    const edits = new GridEdits(new SheetEdits(), context, { query: async () => [], clipboard: async () => '' });
    const answer = [['a', 'b'], ['c', 'd']];
    let data = edits.load({ ids: [11, 12], positions: [1, 2], data: answer, columns: ['col_1', 'col_2'], atEnd: true }, null);
    // As the grid does: writes into the rows it was handed, between its hooks.
    const grid = {
      countRows: () => data.length,
      countCols: () => 2,
      getDataAtRow: (r: number) => data[r],
      propToCol: (p: number) => p,
      getSelected: () => [],
      loadData: (rows: string[][]) => (data = rows),
    } as unknown as Grid;
    edits.show(grid);
    const change: [number, unknown, unknown, unknown][] = [[0, 0, 'a', 'x']];
    edits.beforeChange(change, 'edit');
    data[0][0] = 'x';
    edits.afterChange(change, 'edit');
    expect(edits.pendingEntries.length).toBe(1);
    edits.undo();
    expect(data).toEqual([['a', 'b'], ['c', 'd']]);
    edits.redo();
    expect(data).toEqual([['x', 'b'], ['c', 'd']]);
  });
});

test('a very long text the change left as it was is not sent back; a changed one is', () => {
  const long = 'x'.repeat(CELL_TEXT_LIMIT + 1);
  const rows = [['a', long]];
  const context: EditContext = { table: () => 'T', columns: () => ['col_1', 'col_2'], writable: () => true, notify: () => {} };
  const edits = new GridEdits(new SheetEdits(), context, { query: async () => [], clipboard: async () => '' });
  edits.load({ ids: [11], positions: [1], data: rows, columns: ['col_1', 'col_2'], atEnd: true }, null);
  edits.show(fakeGrid(rows));
  rows[0][0] = 'b';
  edits.afterChange([[0, 0, 'a', 'b']], 'edit');
  rows[0][1] = `${long}y`;
  edits.afterChange([[0, 1, long, `${long}y`]], 'edit');
  const [first, second] = edits.pendingEntries.map((e) => e.sql[0].value);
  expect(first).toBe(`UPDATE "T" SET "col_1" = 'b', "col_1_real" = NULL, "col_1_date" = NULL WHERE "id" = 11;`);
  expect(second).toContain(`"col_2" = '${long}y'`);
});
