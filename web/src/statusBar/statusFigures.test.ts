import { describe, expect, test } from 'vitest';
import { formatFigure, selectionFigures, selectionValues } from './statusFigures';
import { numberLocale } from '../app/locale';

const LOCALE = 'ja-JP';

describe('selection figures', () => {
  test.each([
    ['1, 2, abc', ['1', '2', 'abc'], 3, '3', '1'],
    ['abc alone', ['abc'], 1, null, null],
    ['three empty cells', ['', '', ''], 3, '0', '0'],
    ['1.5 and 2', ['1.5', '2'], 2, '3.50', '1.75'],
    ['1000 and 2000.5', ['1000', '2000.5'], 2, '3,000.50', '1,500.25'],
    ['spaces around', [' 42 '], 1, '42', '42'],
    ['12abc and 1,000', ['12abc', '1,000'], 2, null, null],
    ['a missing value', [undefined, null, '4'], 3, '4', '1.33'],
    ['signs, exponents and prefixes', ['-1', '+2', '1e3', '0x10', '0o10', '0b11', '.5'], 7, '1,028.50', '146.93'],
    ['infinity', ['Infinity', '1'], 2, '∞', '∞'],
    ['numbers as the grid holds them', [3, 4.25], 2, '7.25', '3.63'],
    ['10 / 3', ['10', 'x', 'y'], 3, '10', '3.33'],
    ['nothing selected', [], 0, null, null],
  ])('%s', (_, values, count, sum, average) => {
    expect(selectionFigures(values, LOCALE)).toEqual({ count, sum, average });
  });

  test('12345 cells of 1: the sum is grouped, the average whole', () => {
    expect(selectionFigures(Array(12345).fill('1'), LOCALE)).toEqual({ count: 12345, sum: '12,345', average: '1' });
  });
});

describe('selected values', () => {
  // A grid of 3 x 3 cells "r<row>c<col>" with the given selection.
  const grid = (selected?: [number, number, number, number][]) => ({
    getSelected: () => selected,
    getData: (r1: number, c1: number, r2: number, c2: number) => {
      const rows = [];
      for (let r = Math.min(r1, r2); r <= Math.max(r1, r2); r++) {
        const row = [];
        for (let c = Math.min(c1, c2); c <= Math.max(c1, c2); c++) row.push(`r${r}c${c}`);
        rows.push(row);
      }
      return rows;
    },
  });

  test.each([
    ['no selection', undefined, []],
    ['one block, row by row', [[0, 1, 1, 2]], ['r0c1', 'r0c2', 'r1c1', 'r1c2']],
    ['ranges in the grid order, an overlap twice', [[2, 2, 2, 2], [1, 2, 2, 2]], ['r2c2', 'r1c2', 'r2c2']],
    ['a column header\'s selection', [[-1, 0, 2, 0]], ['r0c0', 'r1c0', 'r2c0']],
  ] as const)('%s', (_, selected, values) => {
    expect(selectionValues(grid(selected?.map((r) => [...r] as [number, number, number, number])))).toEqual(values);
  });
});

describe('figure format', () => {
  test.each([
    [1234567, '1,234,567'],
    [1234.5, '1,234.50'],
    [10 / 3, '3.33'],
    [-0.005, '-0.01'],
    [0.004, '0.00'],
    [2.999, '3.00'],
    [-1234, '-1,234'],
  ])('%d -> %s', (n, expected) => expect(formatFigure(n, LOCALE)).toBe(expected));
});

describe('number locale', () => {
  test.each([
    ['1234', 'ja-JP'], // the POSIX locale groups no digits
    ['1,234', undefined],
    ['1.234', undefined],
    ['1 234', undefined],
  ])('the page writing %s -> %s', (written, locale) => expect(numberLocale(written)).toBe(locale));
});
