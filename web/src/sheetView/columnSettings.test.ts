import { describe, expect, test } from 'vitest';
import { ColumnSettingsCache, mergeInfoColumns, moveColumns } from './columnSettings';
import type { ColumnSetting } from '../native/engineTypes';

const col = (origin: string, extra: Partial<ColumnSetting> = {}): ColumnSetting => ({
  origin,
  name: origin,
  index: 0,
  enable: true,
  width: 150,
  ...extra,
});
const origins = (list: ColumnSetting[]) => list.map((s) => s.origin);

describe('information answer', () => {
  test('keeps display names, hidden columns, widths, sorts, filters and places; appends new columns', () => {
    const kept = col('col_2', {
      name: '売上',
      enable: false,
      width: 80,
      sorting: { sortOrder: 'desc', sortType: 'real' },
      filters: [{ operator: '=', value: 'x' }],
    });
    const gone = col('col_9');
    const list = mergeInfoColumns([kept, gone], ['col_1', 'col_2', 'col_3']);
    expect(origins(list)).toEqual(['col_2', 'col_9', 'col_1', 'col_3']);
    expect(list[0]).toMatchObject({ name: '売上', index: 1, enable: false, width: 80, sorting: kept.sorting, filters: kept.filters });
    expect(list[2]).toEqual({ origin: 'col_1', name: 'A', index: 0, enable: true, width: 150 });
    expect(list[3]).toMatchObject({ name: 'C', index: 2 });
  });

  test('27 columns end in Z and AA', () => {
    const list = mergeInfoColumns([], Array.from({ length: 27 }, (_, i) => `col_${i + 1}`));
    expect(list.slice(-2).map((s) => s.name)).toEqual(['Z', 'AA']);
  });

  test('the cache holds a copy that shares the records', () => {
    const cache = new ColumnSettingsCache();
    const list = [col('col_1')];
    cache.set('Tcache', list);
    list[0].width = 99;
    list.push(col('col_2'));
    expect(cache.get('Tcache')).toEqual([col('col_1', { width: 99 })]);
  });
});

describe('column move', () => {
  const four = () => ['a', 'b', 'c', 'd'].map((o) => col(o));
  test.each([
    [[0], 3, ['b', 'c', 'a', 'd']],
    [[0], 4, ['b', 'c', 'd', 'a']],
    [[3], 0, ['d', 'a', 'b', 'c']],
    [[2, 1], 0, ['b', 'c', 'a', 'd']],
    [[0, 1], 3, ['c', 'a', 'b', 'd']],
    [[1], 1, ['a', 'b', 'c', 'd']],
  ])('moving %j before %i', (moved, target, order) => {
    const list = moveColumns(four(), moved, target);
    expect(origins(list)).toEqual(order);
    expect(list.map((s) => s.index)).toEqual([0, 1, 2, 3]);
  });

  test('hidden settings keep their places; the shown ones take the grid order', () => {
    const list = [col('a'), col('h', { enable: false }), col('b'), col('c')];
    // The grid shows a, b, c; a is dragged to the end.
    expect(origins(moveColumns(list, [0], 3))).toEqual(['b', 'h', 'c', 'a']);
  });
});
