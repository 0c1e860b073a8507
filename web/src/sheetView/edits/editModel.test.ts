import { describe, expect, test } from 'vitest';
import {
  canRedo,
  canUndo,
  emptyEdits,
  pageLoaded,
  pageView,
  pendingStatements,
  recordChange,
  recordDelete,
  recordInsert,
  redo,
  rekey,
  settle,
  settledInserts,
  storedRef,
  undo,
  type BasePage,
  type EditState,
} from './editModel';
import { plannedRow, storedRow, type RowKey } from './rowKey';
import { applySheetEdits, SheetEdits } from './sheetEdits';
import { progressQuery } from './editStatements';

// A page of stored rows with ids 11, 12, ... at positions 1, 2, ... and two
// columns whose texts name the row.
function page(ids: number[], atEnd = false): BasePage {
  return {
    ids,
    positions: ids.map((id) => id - 10),
    data: ids.map((id) => [`a${id}`, `b${id}`]),
    columns: ['col_1', 'col_2'],
    atEnd,
  };
}
const COLUMNS = ['col_1', 'col_2'];
const keysOf = (base: BasePage): RowKey[] => base.ids.map((id, i) => storedRow(id, base.positions[i]));

// Steps a test makes, each on the page as it is shown then.
type Action =
  | { type: string; at: number; values: string[] } // a change of grid row `at`
  | { type: 'insert'; at: number; ordinals: number[] } // k rows inserted above grid row `at`
  | { type: 'delete'; at: number; count: number }
  | { type: 'undo' }
  | { type: 'redo' };

function run(base: BasePage, actions: Action[]): { state: EditState; shown: string[][]; heads: string[] } {
  let state = emptyEdits();
  for (const a of actions) {
    const keys = pageView(state, base).keys;
    if (a.type === 'change' && 'values' in a) {
      state = recordChange(state, keys, [{ at: a.at, cells: { columns: COLUMNS, values: a.values } }]).state;
    } else if (a.type === 'insert' && 'ordinals' in a) {
      const anchor = a.at > 0 ? { row: refAt(keys, a.at - 1), side: 'after' as const } : { row: refAt(keys, 0), side: 'before' as const };
      state = recordInsert(state, a.ordinals, anchor).state;
    } else if (a.type === 'delete' && 'count' in a) {
      state = recordDelete(state, keys.slice(a.at, a.at + a.count), 1000);
    } else if (a.type === 'undo') state = undo(state);
    else if (a.type === 'redo') state = redo(state);
  }
  const view = pageView(state, base);
  return { state, shown: view.data, heads: view.keys.map((k) => (k.kind === 'stored' ? String(k.id) : `new${k.kind === 'inserted' ? k.ordinal : ''}`)) };
}

function refAt(keys: RowKey[], i: number) {
  const k = keys[i];
  if (k.kind === 'stored') return storedRef(k.id);
  if (k.kind === 'inserted') return { kind: 'inserted' as const, id: k.id };
  throw new Error('no row');
}

describe('the page as shown: the engine rows with the pending edits laid over them', () => {
  const base = page([11, 12, 13]);
  test.each<[string, Action[], string[], string[][] | null]>([
    ['a typed cell', [{ type: 'change', at: 1, values: ['x', 'b12'] }], ['11', '12', '13'], [['a11', 'b11'], ['x', 'b12'], ['a13', 'b13']]],
    ['undone', [{ type: 'change', at: 1, values: ['x', 'b12'] }, { type: 'undo' }], ['11', '12', '13'], [['a11', 'b11'], ['a12', 'b12'], ['a13', 'b13']]],
    ['undone and redone', [{ type: 'change', at: 1, values: ['x', 'b12'] }, { type: 'undo' }, { type: 'redo' }], ['11', '12', '13'], null],
    ['two rows deleted', [{ type: 'delete', at: 0, count: 2 }], ['13'], [['a13', 'b13']]],
    ['deleted, then undone', [{ type: 'delete', at: 0, count: 2 }, { type: 'undo' }], ['11', '12', '13'], null],
    ['a row inserted above the second', [{ type: 'insert', at: 1, ordinals: [1.5] }], ['11', 'new1.5', '12', '13'], null],
    ['two rows inserted at once keep their order', [{ type: 'insert', at: 1, ordinals: [1.25, 1.5] }], ['11', 'new1.25', 'new1.5', '12', '13'], null],
    ['inserted above the first row', [{ type: 'insert', at: 0, ordinals: [0.5] }], ['new0.5', '11', '12', '13'], null],
    [
      'inserted below the same row twice: the newer is nearer, as its ordinal',
      [{ type: 'insert', at: 1, ordinals: [1.5] }, { type: 'insert', at: 1, ordinals: [1.25] }],
      ['11', 'new1.25', 'new1.5', '12', '13'],
      null,
    ],
    [
      'an inserted row typed into, then deleted',
      [{ type: 'insert', at: 1, ordinals: [1.5] }, { type: 'change', at: 1, values: ['n', ''] }, { type: 'delete', at: 1, count: 1 }],
      ['11', '12', '13'],
      null,
    ],
    [
      'an inserted row typed into',
      [{ type: 'insert', at: 3, ordinals: [3.5] }, { type: 'change', at: 3, values: ['n', 'm'] }],
      ['11', '12', '13', 'new3.5'],
      [['a11', 'b11'], ['a12', 'b12'], ['a13', 'b13'], ['n', 'm']],
    ],
  ])('%s', (_name, actions, heads, shown) => {
    const result = run(base, actions);
    expect(result.heads).toEqual(heads);
    if (shown) expect(result.shown).toEqual(shown);
  });

  test('a page that does not hold a row shows none of its edits; the next that does, shows them', () => {
    let state = recordChange(emptyEdits(), keysOf(base), [{ at: 2, cells: { columns: COLUMNS, values: ['far', 'b13'] } }]).state;
    state = recordInsert(state, [3.5], { row: storedRef(13), side: 'after' }).state;
    const other = pageView(state, page([21, 22]));
    expect(other.data).toEqual([['a21', 'b21'], ['a22', 'b22']]);
    const back = pageView(state, page([13, 14]));
    expect(back.data).toEqual([['far', 'b13'], ['', ''], ['a14', 'b14']]);
  });

  test('only the pending cells of the columns shown are laid over; other columns keep the page', () => {
    const state = recordChange(emptyEdits(), keysOf(base), [{ at: 0, cells: { columns: ['col_2'], values: ['y'] } }]).state;
    const view = pageView(state, { ...page([11]), columns: ['col_3', 'col_2'], data: [['c11', 'b11']] });
    expect(view.data).toEqual([['c11', 'y']]);
  });
});

describe('rows the grid added below the page', () => {
  test('changed, they are inserted at their planned ordinals in grid order, each after the one above', () => {
    const base = page([11, 12], true);
    const keys = [...keysOf(base), plannedRow(3), plannedRow(4), plannedRow(5)];
    const cells = (v: string) => ({ columns: COLUMNS, values: [v, ''] });
    const made = recordChange(emptyEdits(), keys, [
      { at: 4, cells: cells('p3') },
      { at: 2, cells: cells('p1') },
      { at: 3, cells: cells('p2') },
    ]);
    expect(made.keys.map((k) => k.kind)).toEqual(['stored', 'stored', 'inserted', 'inserted', 'inserted']);
    expect(pendingStatements(made.state, 'T').map((s) => s.match(/VALUES \((\d+), '(\w+)'/)?.slice(1))).toEqual([
      ['3', 'p1'],
      ['4', 'p2'],
      ['5', 'p3'],
    ]);
    expect(pageView(made.state, base).data.map((r) => r[0])).toEqual(['a11', 'a12', 'p1', 'p2', 'p3']);
    expect(made.state.handedOut).toEqual([3, 4, 5]);
  });

  test('the one empty row of an empty page goes to the end of the sheet, shown on its last page only', () => {
    const empty = page([], true);
    const made = recordChange(emptyEdits(), [plannedRow(21)], [{ at: 0, cells: { columns: COLUMNS, values: ['first', ''] } }]);
    expect(pageView(made.state, empty).data).toEqual([['first', '']]);
    expect(pageView(made.state, page([11, 12], false)).data.map((r) => r[0])).toEqual(['a11', 'a12']);
    expect(pageView(made.state, page([19, 20], true)).data.map((r) => r[0])).toEqual(['a19', 'a20', 'first']);
  });
});

describe('undo and redo', () => {
  test('a new step forgets what was undone; the table name of the moment makes the statements', () => {
    let s = recordDelete(emptyEdits(), [storedRow(11, 1)], 7);
    s = recordDelete(s, [storedRow(12, 2)], 8);
    s = undo(s);
    expect([canUndo(s), canRedo(s)]).toEqual([true, true]);
    s = recordDelete(s, [storedRow(13, 3)], 9);
    expect(canRedo(s)).toBe(false);
    expect(pendingStatements(s, 'renamed')).toEqual([
      'UPDATE "renamed" SET "deleted_at" = 7 WHERE "id" = 11;',
      'UPDATE "renamed" SET "deleted_at" = 9 WHERE "id" = 13;',
    ]);
  });
});

describe('a failed apply part-way', () => {
  // Three steps: a change of row 11, a paste of rows 12 and 13, a delete of row 11.
  function threeSteps(): EditState {
    const keys = keysOf(page([11, 12, 13]));
    let s = recordChange(emptyEdits(), keys, [{ at: 0, cells: { columns: COLUMNS, values: ['x', ''] } }]).state;
    s = recordChange(s, keys, [
      { at: 1, cells: { columns: COLUMNS, values: ['y', ''] } },
      { at: 2, cells: { columns: COLUMNS, values: ['z', ''] } },
    ]).state;
    return recordDelete(s, [keys[0]], 5);
  }

  test.each<[number, number, boolean, number]>([
    // ran, steps left pending, undo possible, statements left
    [0, 3, true, 4],
    [1, 2, true, 3],
    [2, 2, true, 2], // the paste ran in part: its rest stays, no longer undoable, the delete still is
    [3, 1, true, 1],
    [4, 0, false, 0],
  ])('%i statements ran', (ran, steps, undoable, left) => {
    const s = settle(threeSteps(), ran);
    expect(s.done.length).toBe(steps);
    expect(canUndo(s)).toBe(undoable);
    expect(pendingStatements(s, 'T').length).toBe(left);
    expect(s.settled.length).toBe(ran);
  });

  test('a step that ran in part cannot be undone once the steps after it are', () => {
    let s = settle(threeSteps(), 2);
    s = undo(s);
    expect(canUndo(s)).toBe(false);
    expect(pendingStatements(s, 'T')).toEqual([expect.stringContaining(`'z'`)]);
  });

  test('what ran stays shown until the next page load, which holds it', () => {
    const keys = keysOf(page([11, 12]));
    let s = recordChange(emptyEdits(), keys, [{ at: 0, cells: { columns: COLUMNS, values: ['x', ''] } }]).state;
    s = recordChange(s, keys, [{ at: 1, cells: { columns: COLUMNS, values: ['boom', ''] } }]).state;
    s = settle(s, 1);
    expect(pageView(s, page([11, 12])).data.map((r) => r[0])).toEqual(['x', 'boom']);
    const loaded = pageLoaded(s);
    expect(loaded.settled).toEqual([]);
    expect(pageView(loaded, { ...page([11, 12]), data: [['stored', ''], ['a12', '']] }).data.map((r) => r[0])).toEqual(['stored', 'boom']);
  });

  test('a row the apply stored keeps its pending values once the page holds it by its stored id', () => {
    let s = recordInsert(emptyEdits(), [1.5], { row: storedRef(11), side: 'after' }).state;
    const inserted = pageView(s, page([11, 12])).keys;
    s = recordChange(s, inserted, [{ at: 1, cells: { columns: COLUMNS, values: ['typed', ''] } }]).state;
    s = settle(s, 1);
    expect(settledInserts(s)).toEqual([{ id: -1, ordinal: 1.5 }]);
    s = pageLoaded(rekey(s, -1, 99));
    const view = pageView(s, { ...page([11, 99, 12]), positions: [1, 2, 3] });
    expect(view.data.map((r) => r[0])).toEqual(['a11', 'typed', 'a12']);
    expect(pendingStatements(s, 'T')).toEqual([expect.stringContaining('WHERE "ordinal" = 1.5 AND "deleted_at" IS NULL;')]);
  });
});

describe('applying through a fake engine', () => {
  // Runs the statements in order until one holds "boom"; a statement that
  // holds "gone" finds no row.
  function engine() {
    const ran: string[] = [];
    let progress = 0;
    return {
      ran,
      query: async (sql: string) => (sql === progressQuery ? [[String(progress)]] : sql.includes('SELECT "id"') ? [['99']] : []),
      update: async (_table: string, list: string[]) => {
        const user = list.filter((s) => s.startsWith('UPDATE "T"') || s.startsWith('INSERT INTO "T"'));
        progress = 0;
        for (const s of user) {
          if (s.includes('boom')) throw new Error('refused');
          if (s.includes('gone')) throw new Error('NOT NULL constraint failed: quor_apply_progress.n');
          ran.push(s);
          progress++;
        }
      },
    };
  }
  const typed = (values: string[][]) => {
    const sheet = new SheetEdits();
    const keys = keysOf(page([11, 12, 13]));
    for (const [i, v] of values.entries()) sheet.update((s) => recordChange(s, keys, [{ at: i, cells: { columns: ['col_1'], values: v } }]).state);
    return sheet;
  };

  test('success: everything sent once, nothing pending', async () => {
    const sheet = typed([['a'], ['b']]);
    const e = engine();
    expect(await applySheetEdits(sheet, 'T', e)).toEqual({ ok: true });
    expect(e.ran.length).toBe(2);
    expect(sheet.pending).toBe(false);
  });

  test('a failure: the next apply sends only what did not run', async () => {
    const sheet = typed([['a'], ['boom'], ['c']]);
    const e = engine();
    const outcome = await applySheetEdits(sheet, 'T', e);
    expect(outcome).toEqual({ ok: false, message: '修正を反映できませんでした: Error: refused' });
    expect(pendingStatements(sheet.state, 'T').length).toBe(2);
    sheet.update((s) => ({ ...s, done: s.done.map((step) => ({ edits: step.edits.map((ed) => (ed.op === 'update' ? { ...ed, cells: { ...ed.cells, values: ed.cells.values.map((v) => v.replace('boom', 'b')) } } : ed)) })) }));
    expect(await applySheetEdits(sheet, 'T', e)).toEqual({ ok: true });
    expect(e.ran.map((s) => s.match(/= '(\w+)'/)?.[1])).toEqual(['a', 'b', 'c']);
  });

  test('a row no longer in the table: the notice names it', async () => {
    const sheet = typed([['a'], ['gone']]);
    const outcome = await applySheetEdits(sheet, 'T', engine());
    expect(outcome.ok).toBe(false);
    expect(!outcome.ok && outcome.message).toContain('（id 12）がテーブルにありません');
  });
});
