import { describe, expect, test } from 'vitest';
import { canRenameTable, changeColumn, copyColumns, namesFromFirstRow, shownCount } from './advancedSettings';
import type { ColumnSetting, FileEntry } from '../native/engineTypes';

const columns = (shown: boolean[]): ColumnSetting[] =>
  shown.map((enable, i) => ({
    origin: `col_${i + 1}`, name: String.fromCharCode(65 + i), index: i, enable, width: 150,
    sorting: i === 0 ? { sortOrder: 'asc', sortType: 'real' } : undefined,
  }));

describe('display names from the grid\'s first row', () => {
  test.each<[string, boolean[], unknown[], string[]]>([
    ['empty values keep their names', [true, true, true], ['id', '', 'price'], ['id', 'B', 'price']],
    ['the k-th shown column takes the k-th value', [true, false, true, true], ['a', 'b', 'c'], ['a', 'B', 'b', 'c']],
    ['an empty page names nothing', [true, true], [null, null], ['A', 'B']],
    ['no row names nothing', [true, true], [], ['A', 'B']],
    ['values are taken as they are', [true], [' x '], [' x ']],
  ])('%s', (_, shown, row, names) => {
    const view = columns(shown);
    const after = namesFromFirstRow(copyColumns(view), view, row);
    expect(after.map((c) => c.name)).toEqual(names);
    expect(after.map((c) => [c.origin, c.enable, c.sorting])).toEqual(view.map((c) => [c.origin, c.enable, c.sorting]));
  });

  test('values follow the grid\'s columns when ticks changed in the working copy', () => {
    const view = columns([true, false, true]);
    // The grid shows col_1 and col_3; the user has shown col_2 and hidden col_3 meanwhile.
    const working = changeColumn(changeColumn(copyColumns(view), 1, { enable: true }), 2, { enable: false });
    expect(namesFromFirstRow(working, view, ['x', 'y']).map((c) => c.name)).toEqual(['x', 'B', 'C']);
  });
});

describe('the working copy', () => {
  test('changes never reach the view\'s records; the count follows', () => {
    const view = columns([true, true, true]);
    let copy = copyColumns(view);
    copy = changeColumn(copy, 1, { enable: false });
    copy = changeColumn(copy, 0, { name: '' });
    copy[2].width = 99;
    expect([shownCount(copy), copy.length]).toEqual([2, 3]);
    expect(copy.map((c) => c.name)).toEqual(['', 'B', 'C']);
    expect(view).toEqual(columns([true, true, true]));
  });

  test('the table is renamed only once the sheet is loaded', () => {
    const file = (status: FileEntry['status']): FileEntry => ({ table: 'T', name: 'a.csv', path: '/a.csv', status });
    expect([canRenameTable(file('loading')), canRenameTable(file('loaded'))]).toEqual([false, true]);
  });
});
