import { describe, expect, test } from 'vitest';
import {
  applySortFilter, changeCondition, entriesFor, newCondition, removeCondition, type DialogOrder,
} from './sortFilterRules';
import { buildFilters, buildOrder } from '../sheetView/pageQuery';
import type { ColumnSetting, Filter, FilterCondition, SortType } from '../native/engineTypes';

const setting = (origin: string, more: Partial<ColumnSetting> = {}): ColumnSetting => ({
  origin, name: origin.toUpperCase(), index: 0, enable: true, width: 150, ...more,
});

describe('each opening starts from the column', () => {
  test.each([
    ['no sort', setting('col_1'), 'none', 'string'],
    ['its sort', setting('col_1', { sorting: { sortOrder: 'desc', sortType: 'real' } }), 'desc', 'real'],
    ['no column', null, 'none', 'string'],
  ])('%s', (_, column, order, type) => {
    const withFilters = column && { ...column, filters: [{ operator: '=', value: 'x' } as FilterCondition] };
    expect(entriesFor(withFilters)).toEqual({ order, type, conditions: [] });
  });
});

describe('editing conditions', () => {
  test('a compareType chosen under ">" survives operator changes', () => {
    let list = [newCondition()];
    list = changeCondition(list, 0, { operator: '>' });
    list = changeCondition(list, 0, { compareType: 'string' });
    list = changeCondition(list, 0, { operator: '=' });
    list = changeCondition(list, 0, { value: ' 12 ' });
    expect(changeCondition(list, 0, { operator: '<' })).toEqual([{ operator: '<', value: ' 12 ', compareType: 'string' }]);
  });

  test('a new condition has no compareType; removing keeps the others in order', () => {
    expect(newCondition()).toEqual({ operator: '=', value: '' });
    const list: FilterCondition[] = [
      { operator: '=', value: 'a' }, { operator: 'LIKE', value: 'b' }, { operator: '<>', value: 'c' },
    ];
    expect(removeCondition(list, 1).map((c) => c.value)).toEqual(['a', 'c']);
    expect(list).toHaveLength(3);
  });
});

describe('the view applies the answer: at most one sorted column', () => {
  const aFilter: FilterCondition[] = [{ operator: 'LIKE', value: 'a%' }];
  const bFilter: FilterCondition[] = [{ operator: '>', value: '5' }];
  const sheet = (): ColumnSetting[] => [
    setting('col_1', { sorting: { sortOrder: 'asc', sortType: 'string' }, filters: aFilter }),
    setting('col_2'),
    setting('col_3', { enable: false, filters: bFilter }),
  ];
  const sorts = (list: ColumnSetting[]) => list.map((s) => s.sorting && `${s.sorting.sortOrder}/${s.sorting.sortType}`);

  test.each<[string, string, DialogOrder, SortType, FilterCondition[], (string | undefined)[], (FilterCondition[] | undefined)[]]>([
    ['an order on another column moves the sort', 'col_2', 'desc', 'real', bFilter,
      [undefined, 'desc/real', undefined], [aFilter, bFilter, bFilter]],
    ['"並べ替えなし" on the sorted column removes its sort', 'col_1', 'none', 'real', aFilter,
      [undefined, undefined, undefined], [aFilter, undefined, bFilter]],
    ['"並べ替えなし" on another column leaves the sheet unsorted', 'col_2', 'none', 'string', [],
      [undefined, undefined, undefined], [aFilter, [], bFilter]],
    ['no conditions clear the column\'s filters; a new order replaces the old', 'col_1', 'desc', 'date', [],
      ['desc/date', undefined, undefined], [[], undefined, bFilter]],
    ['a hidden column can take the sort', 'col_3', 'asc', 'real', bFilter,
      [undefined, undefined, 'asc/real'], [aFilter, undefined, bFilter]],
  ])('%s', (_, origin, order, type, conditions, wantSorts, wantFilters) => {
    const before = sheet();
    const after = applySortFilter(before, origin, order, type, conditions);
    expect(sorts(after)).toEqual(wantSorts);
    expect(after.map((s) => s.filters)).toEqual(wantFilters);
    expect(after.map((s) => [s.origin, s.name, s.enable, s.width])).toEqual(before.map((s) => [s.origin, s.name, s.enable, s.width]));
    expect(before).toEqual(sheet());
  });
});

describe('the answer as the page query sends it', () => {
  const sheet = (): ColumnSetting[] => [
    setting('col_1', { filters: [{ operator: '<', value: 'x', compareType: 'string' }] }),
    setting('col_2', { sorting: { sortOrder: 'asc', sortType: 'string' } }),
    setting('col_3', { enable: false }),
  ];

  test.each<[string, string, DialogOrder, SortType, FilterCondition[], Record<string, string>, Filter[]]>([
    ['a numeric sort; text and LIKE values as single literals', 'col_3', 'desc', 'real',
      [{ operator: '=', value: "O'Neil" }, { operator: 'LIKE', value: "50%_'" }],
      {},
      [{ column: 'col_1', operator: '<', value: "'x'" },
        { column: 'col_3', operator: '=', value: "'O''Neil'" },
        { column: 'col_3', operator: 'LIKE', value: "'%50%_''%'" }]],
    ['numbers by their leading number, NULL without one', 'col_1', 'asc', 'date',
      [{ operator: '>', value: ' -3.5e2x' }, { operator: '<', value: 'abc' }, { operator: '>', value: '7', compareType: 'string' }],
      { col_1_date: 'asc' },
      [{ column: 'col_1_real', operator: '>', value: '-350' },
        { column: 'col_1_real', operator: '<', value: 'NULL' },
        { column: 'col_1', operator: '>', value: "'7'" }]],
    ['"並べ替えなし" on the sorted column sends no order', 'col_2', 'none', 'string', [],
      {},
      [{ column: 'col_1', operator: '<', value: "'x'" }]],
  ])('%s', (_, origin, order, type, conditions, wantOrder, wantFilters) => {
    const settings = applySortFilter(sheet(), origin, order, type, conditions);
    expect(buildOrder(settings)).toEqual(wantOrder);
    expect(buildFilters(settings)).toEqual(wantFilters);
  });
});
