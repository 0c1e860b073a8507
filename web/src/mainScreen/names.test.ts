import { describe, expect, test } from 'vitest';
import { baseName, exportFileName, newSheetName, shortName } from './names';

describe('baseName', () => {
  test.each([
    ['C:\\Users\\a\\data.csv', 'data.csv'],
    ['C:\\data\\x.csv', 'x.csv'],
    ['/home/a/b.csv', 'b.csv'],
    ['mixed\\dir/last.txt', 'last.txt'],
    ['bare.csv', 'bare.csv'],
    ['/tmp/dir/', ''],
    ['C:\\dir\\', ''],
    ['', ''],
  ])('%s -> %s', (path, expected) => expect(baseName(path)).toBe(expected));
});

describe('shortName', () => {
  test.each([
    ['sales_report_2024_final.csv', 16, 'sales_rep....csv'],
    ['abcdefghijklmnopqrstuvwxyz', 16, 'abcdefghijklm...'],
    ['exactly16chars.c', 16, 'exactly16chars.c'],
    ['short.csv', 16, 'short.csv'],
    ['新しいシート (5列×100行)', 16, '新しいシート (5列×100行)'],
    ['新しいシート (10列×100行)', 16, '新しいシート (10列×1...'],
    ['a.averyveryverylongextension', 16, '....averyveryverylongextension'],
    ['abcde.efghijklmnop', 16, '....efghijklmnop'],
    ['many.dots.in.name.csv', 10, 'man....csv'],
  ])('%s (max %i) -> %s', (name, max, expected) => expect(shortName(name, max)).toBe(expected));

  test('the default maximum is 16 and lengths count UTF-16 code units', () => {
    expect(shortName('sales_report_2024_final.csv')).toBe('sales_rep....csv');
    // Each emoji is two code units.
    expect(shortName('😀😀😀😀😀😀😀😀😀.csv')).toBe('😀😀😀😀\ud83d....csv');
  });
});

describe('sheet names', () => {
  test.each([
    [5, 100, '新しいシート (5列×100行)'],
    [10, 100, '新しいシート (10列×100行)'],
  ])('a new sheet of %i columns and %i records', (c, r, expected) => expect(newSheetName(c, r)).toBe(expected));

  test.each([
    ['data.CSV', 'data.CSV.csv'],
    ['sales.csv', 'sales.csv'],
    ['新しいシート (5列×100行)', '新しいシート (5列×100行).csv'],
    ['noext', 'noext.csv'],
  ])('a quick export of %s proposes %s', (name, expected) => expect(exportFileName(name)).toBe(expected));
});
