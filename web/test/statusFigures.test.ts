import { describe, expect, test } from 'vitest';
import { formatFigure, selectionFigures } from '../src/statusFigures';
import { numberLocale } from '../src/locale';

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
