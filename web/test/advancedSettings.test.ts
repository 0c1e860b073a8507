import { describe, expect, test } from 'vitest';
import { canRenameTable, changeColumn, copyColumns, namesFromFirstRow, shownCount } from '../src/advancedSettings';
import type { ColumnSetting, FileEntry } from '../src/types';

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
    const before = columns(shown);
    const after = namesFromFirstRow(before, row);
    expect(after.map((c) => c.name)).toEqual(names);
    expect(after.map((c) => [c.origin, c.enable, c.sorting])).toEqual(before.map((c) => [c.origin, c.enable, c.sorting]));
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
    const file = (status: FileEntry['status']): FileEntry => ({ table: 'T', name: 'a.csv', path: '/a.csv', status, columns: [] });
    expect([canRenameTable(file('loading')), canRenameTable(file('loaded'))]).toEqual([false, true]);
  });
});
