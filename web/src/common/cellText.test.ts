import { describe, expect, test } from 'vitest';
import { CELL_LINE_LIMIT, CELL_TEXT_LIMIT, clippedText, isClipped } from './cellText';

const long = 'a'.repeat(5 * 1024 * 1024);

describe('cellText', () => {
  const cases: [string, unknown, boolean, string | null][] = [
    // [what, value, clipped, drawn text (null: not a text)]
    ['an empty text', '', false, ''],
    ['a text at the limit', 'b'.repeat(CELL_TEXT_LIMIT), false, 'b'.repeat(CELL_TEXT_LIMIT)],
    ['one character more', 'b'.repeat(CELL_TEXT_LIMIT + 1), true, 'b'.repeat(CELL_TEXT_LIMIT)],
    ['a 5 MB text', long, true, 'a'.repeat(CELL_TEXT_LIMIT)],
    ['a pair of surrogates across the limit', 'c'.repeat(CELL_TEXT_LIMIT - 1) + '😀' + 'd', true, 'c'.repeat(CELL_TEXT_LIMIT - 1)],
    ['a long text of many short lines', 'x\n'.repeat(CELL_TEXT_LIMIT), true, Array(CELL_LINE_LIMIT).fill('x').join('\n')],
    ['many lines under the limit stay whole', 'y\n'.repeat(100), false, 'y\n'.repeat(100)],
    ['null', null, false, null],
    ['a number', 12, false, null],
  ];
  test.each(cases)('%s', (_what, value, clipped, drawn) => {
    expect(isClipped(value)).toBe(clipped);
    if (typeof value === 'string') {
      expect(clippedText(value)).toBe(drawn);
      // What is drawn is always the text's beginning.
      expect(value.startsWith(clippedText(value))).toBe(true);
    }
  });
});
