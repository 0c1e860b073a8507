import { describe, expect, test } from 'vitest';
import { canCreate, fieldCount, settledText, tooManyColumns } from './newSheetRules';

describe('new-sheet fields', () => {
  test.each([
    ['5', 5],
    ['120', 120],
    ['50000', 50000],
    ['3.7', 3],
    ['', 1],
    ['0', 1],
    ['-0', 1],
    ['-3', -3],
    ['+7', 7],
    ['12abc', 12],
    ['abc', 1],
    ['1e3', 1],
  ])('the value %j gives the count %i', (value, count) => expect(fieldCount(value)).toBe(count));

  // A number field's value while "-" alone is typed is empty.
  test.each([
    ['', '1'],
    ['0', '1'],
    ['-3', '-3'],
    ['3.7', '3'],
    ['007', '7'],
    ['120', '120'],
  ])('the field typed %j shows %j once it loses the focus', (value, shown) => expect(settledText(value)).toBe(shown));

  test.each([
    [5, 100, true],
    [1, 1, true],
    [120, 100, true],
    [665, 1, true],
    [666, 1, false],
    [5, 50000, true],
    [-3, 100, false],
    [5, -1, false],
  ])('%i columns and %i records may be created: %s', (c, r, expected) => expect(canCreate(c, r)).toBe(expected));

  test('only counts above the table limit are too many columns', () => {
    expect([664, 665, 666, 2000].map(tooManyColumns)).toEqual([false, false, true, true]);
  });
});
