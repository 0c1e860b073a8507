import { describe, expect, test } from 'vitest';
// The grid's own calculator, the one the sheet grid runs.
import ViewportRowsCalculator from 'handsontable/es/3rdparty/walkontable/src/calculator/viewportRows';
import { BLOCK_ROWS, DEFAULT_ROW_HEIGHT, rowOffsets, rowsInView, type RowsCalculator, type RowsCalculatorClass } from './rowOffsets';

const Calculator = ViewportRowsCalculator as unknown as RowsCalculatorClass;

// Heights: the default, but every 7th row 40 px and rows 5,000 to 5,009 (a
// resized or wrapped run) 200 px.
const TOTAL = 10_000;
const heightOf = (row: number): number | undefined => (row >= 5000 && row < 5010 ? 200 : row % 7 === 0 ? 40 : undefined);
const orDefault = (row: number) => heightOf(row) ?? DEFAULT_ROW_HEIGHT;
const sumTo = (row: number) => {
  let s = 0;
  for (let r = 0; r < row; r++) s += orDefault(r);
  return s;
};

// The grid's rendering offset ("auto"), as its table view applies it.
const override = (total: number) => (calc: RowsCalculator) => {
  const offset = Math.ceil(((calc.endRow ?? 0) / total) * 12);
  calc.startRow = Math.max((calc.startRow ?? 0) - offset, 0);
  calc.endRow = Math.min((calc.endRow ?? 0) + offset, total - 1);
};

const fields = (c: RowsCalculator) => ({ startRow: c.startRow, endRow: c.endRow, startPosition: c.startPosition, count: c.count });

describe('rowOffsets', () => {
  test('the height above a row is the sum of the rows above it, also after rows changed', () => {
    const heights = new Map<number, number>();
    const offsets = rowOffsets((r) => heights.get(r) ?? orDefault(r), () => TOTAL);
    for (const row of [0, 1, 1023, 1024, 1025, 5005, 9999, TOTAL]) expect(offsets.before(row)).toBe(sumTo(row));
    // Row 3,000 grows: what lies below it moves once its block is forgotten.
    heights.set(3000, 100);
    offsets.forget(3000, 3000);
    expect(offsets.before(TOTAL) - sumTo(TOTAL)).toBe(100 - orDefault(3000));
    expect(offsets.before(2048)).toBe(sumTo(2048));
  });
});

describe('rowsInView gives the grid calculator\'s own answer', () => {
  const cases: [string, number, number, boolean][] = [
    // [what, scroll offset, viewport height, only fully visible]
    ['the top', 0, 600, false],
    ['the top, fully visible rows', 0, 600, true],
    ['inside the first block', 5000, 600, false],
    ['at a block border', sumTo(BLOCK_ROWS), 600, false],
    ['just above a block border', sumTo(BLOCK_ROWS) - 5, 600, true],
    ['over the tall rows', sumTo(5003) + 7, 800, false],
    ['over the tall rows, fully visible', sumTo(5003) + 7, 800, true],
    ['the last rows (filled upwards)', sumTo(TOTAL) - 600, 600, false],
    ['past the end', sumTo(TOTAL) + 5000, 600, true],
    ['a viewport taller than a block', sumTo(7000), 30_000, false],
  ];
  test.each(cases)('%s', (_what, scrollOffset, viewportHeight, onlyFullyVisible) => {
    const question = {
      viewportHeight,
      scrollOffset,
      totalRows: TOTAL,
      rowHeight: heightOf,
      override: onlyFullyVisible ? null : override(TOTAL),
      onlyFullyVisible,
      scrollbarHeight: 15,
    };
    const whole = new Calculator(viewportHeight, scrollOffset, TOTAL, heightOf, question.override, onlyFullyVisible, 15);
    const offsets = rowOffsets(orDefault, () => TOTAL);
    expect(fields(rowsInView(Calculator, question, offsets))).toEqual(fields(whole));
  });

  test('a grid smaller than a block and an empty grid', () => {
    for (const total of [0, 1, 30]) {
      const q = { viewportHeight: 600, scrollOffset: 0, totalRows: total, rowHeight: heightOf, override: null, onlyFullyVisible: false, scrollbarHeight: 0 };
      expect(fields(rowsInView(Calculator, q, rowOffsets(orDefault, () => total)))).toEqual(fields(new Calculator(600, 0, total, heightOf, null, false, 0)));
    }
  });
});
