import { describe, expect, test, vi } from 'vitest';

// The texts below are those of the interface's language, whatever the machine's locale.
vi.mock('../app/locale', () => ({ NUMBER_LOCALE: 'ja-JP' }));

import {
  buildFilters,
  buildOrder,
  lastOffset,
  nextDisabled,
  nextOffset,
  offsetAfterFilters,
  pageSizeLabel,
  pagingTotal,
  prevDisabled,
  prevOffset,
  rangeText,
  rowHeaderText,
  totalText,
} from './pageQuery';
import type { ColumnSetting } from '../native/engineTypes';

const col = (origin: string, extra: Partial<ColumnSetting> = {}): ColumnSetting => ({
  origin,
  name: origin,
  index: 0,
  enable: true,
  width: 150,
  ...extra,
});

describe('order', () => {
  test.each([
    ['string', { col_2: 'asc' }],
    ['real', { col_2_real: 'asc' }],
    ['date', { col_2_date: 'asc' }],
  ] as const)('sort type %s', (sortType, order) => {
    expect(buildOrder([col('col_1'), col('col_2', { sorting: { sortOrder: 'asc', sortType } })])).toEqual(order);
  });

  test('a hidden column sorts nothing; an unknown type adds nothing', () => {
    expect(buildOrder([col('col_1', { enable: false, sorting: { sortOrder: 'desc', sortType: 'real' } })])).toEqual({});
    const odd = col('col_1', { sorting: { sortOrder: 'desc', sortType: 'other' as never } });
    expect(buildOrder([odd])).toEqual({});
  });
});

describe('filters', () => {
  test('every operator, hidden columns included, in list order', () => {
    const settings = [
      col('col_1', {
        filters: [
          { operator: '=', value: "O'Neil" },
          { operator: '<>', value: '' },
          { operator: 'LIKE', value: '5%_' },
        ],
      }),
      col('col_2', {
        enable: false,
        filters: [
          { operator: '<', value: '12abc' },
          { operator: '>', value: 'abc', compareType: 'real' },
          { operator: '>', value: "b'", compareType: 'string' },
          { operator: '!=' as never, value: 'x' },
        ],
      }),
    ];
    expect(buildFilters(settings)).toEqual([
      { column: 'col_1', operator: '=', value: "'O''Neil'" },
      { column: 'col_1', operator: '<>', value: "''" },
      { column: 'col_1', operator: 'LIKE', value: "'%5%_%'" },
      { column: 'col_2_real', operator: '<', value: '12' },
      { column: 'col_2_real', operator: '>', value: 'NULL' },
      { column: 'col_2', operator: '>', value: "'b'''" },
    ]);
  });
});

describe('paging', () => {
  test('1,500 rows by 1,000: next goes to 500, the range reads 501-1,500件', () => {
    expect(nextOffset(0, 1000, 1500)).toBe(500);
    expect(nextDisabled(500, 1000, 1500)).toBe(true);
    expect(rangeText(500, 1000)).toBe('501-1,500件');
    expect(prevOffset(500, 1000)).toBe(0);
    expect(prevDisabled(0)).toBe(true);
    expect(lastOffset(1000, 1500)).toBe(500);
  });

  test('a page larger than the sheet: next disabled, range 1 to the rows shown', () => {
    expect(nextDisabled(0, 1000, 30)).toBe(true);
    expect(rangeText(0, 30)).toBe('1-30件');
    expect(lastOffset(1000, 30)).toBe(0);
  });

  test('all rows: next has no effect', () => {
    expect(nextOffset(0, 0, 30)).toBe(0);
    expect(pageSizeLabel(0)).toBe('全て');
    expect(pageSizeLabel(50000)).toBe('50,000 件');
  });

  test('the range names the rows on the grid, pending inserts and deletes counted', () => {
    const cases: [offset: number, rows: number, text: string][] = [
      [0, 0, '0件'], // an empty sheet: the grid's own empty row is no row of it
      [0, 1502, '1-1,502件'], // all rows, one inserted
      [0, 1500, '1-1,500件'], // all rows, one removed
      [0, 4, '1-4件'], // 2 of 6 rows deleted
      [0, 52, '1-52件'], // 51 rows, one inserted
      [500, 1001, '501-1,501件'], // a full page, one inserted
      [999_000, 1000, '999,001-1,000,000件'],
    ];
    for (const [offset, rows, text] of cases) expect(rangeText(offset, rows)).toBe(text);
  });
});

describe('paging under filters', () => {
  // The toolbar's range, total, next and last over a sheet of 200,001 rows.
  const toolbar = (matched: number | null, offset: number, rows: number) => {
    const count = pagingTotal(200001, matched);
    return {
      range: rangeText(offset, rows),
      total: totalText(count),
      next: nextDisabled(offset, 1000, count) ? null : nextOffset(offset, 1000, count),
      last: lastOffset(1000, count),
    };
  };

  test.each([
    ['no filter', null, 0, 1000, '1-1,000件', '全 200,001 件', 1000, 199001],
    ['a filter leaving 18 rows', 18, 0, 18, '1-18件', '全 18 件', null, 0],
    ['a filter leaving 1,500 rows', 1500, 0, 1000, '1-1,000件', '全 1,500 件', 500, 500],
    ['the same, on its last page', 1500, 500, 1000, '501-1,500件', '全 1,500 件', null, 500],
    ['a filter leaving none', 0, 0, 1, '1-1件', '全 0 件', null, 0],
  ] as const)('%s', (_, matched, offset, rows, range, total, next, last) => {
    expect(toolbar(matched, offset, rows)).toEqual({ range, total, next, last });
  });

  const f = (value: string) => ({ column: 'col_1', operator: '=', value });
  test.each([
    ['a first filter', [], [f("'a'")], 0],
    ['a changed filter', [f("'a'")], [f("'b'")], 0],
    ['the same filters (a new sort)', [f("'a'")], [f("'a'")], 4000],
    ['every filter removed', [f("'a'")], [], 4000],
    ['still no filter', [], [], 4000],
  ])('the offset after %s', (_, before, after, offset) => {
    expect(offsetAfterFilters(4000, before, after)).toBe(offset);
  });
});

describe('row headers', () => {
  test.each([
    [1, '1'],
    [1234, '1,234'],
    [undefined, '[new]'],
    [0, '[new]'],
    [-2.5, '[new]'],
  ])('%s reads %s', (position, text) => expect(rowHeaderText(position)).toBe(text));
});
