import { describe, expect, test } from 'vitest';
import { insertedRow, storedRow } from './rowKey';
import {
  appendedOrdinals,
  clipboardCells,
  deleteTime,
  ordinalAndNeighbourQuery,
  rowInsert,
  rowUpdate,
  rowUpdateById,
  rowUpdateByOrdinal,
  softDelete,
  softDeleteById,
  softDeleteByOrdinal,
  spacedOrdinals,
  withProgress,
} from './editStatements';

describe('statement shapes', () => {
  test('a row change writes every shown column, texts, then numbers, then dates', () => {
    expect(rowUpdateById('T"1', ['col_1', 'col_3'], ['12abc', '2025-12-01'], 5)).toBe(
      `UPDATE "T""1" SET "col_1" = '12abc', "col_3" = '2025-12-01', "col_1_real" = 12, "col_3_real" = 2025, "col_1_date" = NULL, "col_3_date" = 1764547200 WHERE "id" = 5;`,
    );
    expect(rowUpdateByOrdinal('T', ['col_1'], [], 1.5)).toBe(
      `UPDATE "T" SET "col_1" = '', "col_1_real" = NULL, "col_1_date" = NULL WHERE "ordinal" = 1.5 AND "deleted_at" IS NULL;`,
    );
  });

  test('inserts and soft deletes', () => {
    expect(rowInsert('T', 2.25)).toBe('INSERT INTO "T" ("ordinal") VALUES (2.25);');
    expect(softDeleteById('T', 1765790000, 3)).toBe('UPDATE "T" SET "deleted_at" = 1765790000 WHERE "id" = 3;');
    expect(softDeleteByOrdinal('T', 1765790000, 2.5)).toBe(
      'UPDATE "T" SET "deleted_at" = 1765790000 WHERE "ordinal" = 2.5 AND "deleted_at" IS NULL;',
    );
    expect(deleteTime(1765790000999)).toBe(1765790000);
  });

  test('a stored row is found by its id, a row inserted here by its new ordinal', () => {
    expect(rowUpdate('T', ['col_1'], ['a'], storedRow(7, 3))).toBe(`UPDATE "T" SET "col_1" = 'a', "col_1_real" = NULL, "col_1_date" = NULL WHERE "id" = 7;`);
    expect(rowUpdate('T', ['col_1'], ['a'], insertedRow(-1, 3.5))).toBe(
      `UPDATE "T" SET "col_1" = 'a', "col_1_real" = NULL, "col_1_date" = NULL WHERE "ordinal" = 3.5 AND "deleted_at" IS NULL;`,
    );
    expect(softDelete('T', 1, storedRow(7, 3))).toBe('UPDATE "T" SET "deleted_at" = 1 WHERE "id" = 7;');
    expect(softDelete('T', 1, insertedRow(-1, 3.5))).toBe('UPDATE "T" SET "deleted_at" = 1 WHERE "ordinal" = 3.5 AND "deleted_at" IS NULL;');
  });

  test('neighbour queries quote the table', () => {
    expect(ordinalAndNeighbourQuery('T"x', 9, 'next')).toBe(
      'SELECT o, (SELECT MIN("ordinal") FROM "T""x" WHERE "ordinal" > o) FROM (SELECT "ordinal" AS o FROM "T""x" WHERE "id" = 9)',
    );
  });
});

describe('new ordinals', () => {
  test('spaced evenly strictly between the neighbours', () => {
    expect(spacedOrdinals(3, 4, 3)).toEqual([3.25, 3.5, 3.75]);
    expect(spacedOrdinals(1, 2, 1)).toEqual([1.5]);
  });

  test('rows appended one at a time stay distinct and below the next row', () => {
    let lo = 1;
    const seen = new Set<number>();
    for (let i = 0; i < 10000; i++) {
      const [o] = appendedOrdinals(lo, 2, 1);
      expect(o > lo && o < 2).toBe(true);
      seen.add(o);
      lo = o;
    }
    expect(seen.size).toBe(10000);
  });

  test('after the last row they count on by one', () => {
    expect(appendedOrdinals(7.5, null, 3)).toEqual([8.5, 9.5, 10.5]);
  });
});

describe('clipboard cells', () => {
  test.each([
    ['a\tb\nc\td', [['a', 'b'], ['c', 'd']]],
    ['a\r\nb\r\n', [['a'], ['b']]],
    ['x\n\ny', [['x'], ['y']]],
    ['"q\tu"\t', [['"q', 'u"', '']]],
    ['', []],
  ])('%j', (text, cells) => expect(clipboardCells(text)).toEqual(cells));
});

test('an apply counts the statements that ran, and stops at one that found no row', () => {
  expect(withProgress(['S1', 'S2'])).toEqual([
    'CREATE TEMP TABLE IF NOT EXISTS "quor_apply_progress" (n INTEGER NOT NULL)',
    'DELETE FROM temp."quor_apply_progress"',
    'INSERT INTO temp."quor_apply_progress" (n) VALUES (0)',
    'S1',
    'UPDATE temp."quor_apply_progress" SET n = CASE WHEN changes() > 0 THEN 1 END',
    'S2',
    'UPDATE temp."quor_apply_progress" SET n = CASE WHEN changes() > 0 THEN 2 END',
  ]);
});
