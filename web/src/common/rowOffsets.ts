// Where rows lie in a grid of many rows, found without adding up the heights
// of every row above: sums of the heights by blocks of rows, and Handsontable
// 6.2.2's own calculation of the rows in view run from the block before them.

// The grid's height of a row that has none of its own.
export const DEFAULT_ROW_HEIGHT = 23;
export const BLOCK_ROWS = 1024;

// The sums of the rows' heights before a row, from sums by blocks of rows that
// are each added up when first needed.
export interface RowOffsets {
  block(k: number): number; // the height of the rows of block k
  before(row: number): number; // the height of the rows above `row`
  forget(from?: number, to?: number): void; // the rows from..to (all by default) may have new heights
}

export function rowOffsets(heightOf: (row: number) => number, total: () => number): RowOffsets {
  let blocks: (number | undefined)[] = [];
  const blockSum = (k: number): number => {
    let sum = blocks[k];
    if (sum === undefined) {
      sum = 0;
      for (let r = k * BLOCK_ROWS, end = Math.min(total(), r + BLOCK_ROWS); r < end; r++) sum += heightOf(r);
      blocks[k] = sum;
    }
    return sum;
  };
  return {
    block: blockSum,
    before(row) {
      const k = Math.floor(row / BLOCK_ROWS);
      let sum = 0;
      for (let b = 0; b < k; b++) sum += blockSum(b);
      for (let r = k * BLOCK_ROWS; r < row; r++) sum += heightOf(r);
      return sum;
    },
    forget(from, to) {
      if (from === undefined || to === undefined) {
        blocks = [];
        return;
      }
      for (let k = Math.floor(from / BLOCK_ROWS); k <= Math.floor(to / BLOCK_ROWS); k++) blocks[k] = undefined;
    },
  };
}

// What Handsontable 6.2.2's row calculator (ViewportRowsCalculator) takes and
// answers: the rows to draw, or the rows fully in view.
export interface RowsCalculator {
  startRow: number | null;
  endRow: number | null;
  startPosition: number | null;
  count: number;
}
export type RowsCalculatorClass = new (
  viewportHeight: number,
  scrollOffset: number,
  totalRows: number,
  rowHeight: (row: number) => number | undefined,
  override: ((calc: RowsCalculator) => void) | null,
  onlyFullyVisible: boolean,
  scrollbarHeight: number,
) => RowsCalculator;

export interface RowsQuestion {
  viewportHeight: number;
  scrollOffset: number;
  totalRows: number;
  rowHeight: (row: number) => number | undefined;
  override: ((calc: RowsCalculator) => void) | null;
  onlyFullyVisible: boolean;
  scrollbarHeight: number;
}

// The grid's own calculation run over the rows from the block before the one
// at the scroll offset (what it answers for rows further up does not depend on
// them): the same answer, with at least BLOCK_ROWS rows above the view for the
// rows drawn ahead of it and for a view filled upwards at the last row.
export function rowsInView(Calculator: RowsCalculatorClass, q: RowsQuestion, offsets: RowOffsets): RowsCalculator {
  // The block holding the row at the scroll offset, and the height above it.
  const blocks = Math.ceil(q.totalRows / BLOCK_ROWS);
  let block = 0;
  let above = 0;
  while (block + 1 < blocks) {
    const end = above + offsets.block(block);
    if (end > q.scrollOffset) break;
    above = end;
    block++;
  }
  const first = Math.max(0, block - 1) * BLOCK_ROWS;
  const skipped = block === 0 ? 0 : above - offsets.block(block - 1);
  const override = q.override;
  const calc = new Calculator(
    q.viewportHeight,
    q.scrollOffset - skipped,
    q.totalRows - first,
    (row) => q.rowHeight(row + first),
    override
      ? (c) => {
          c.startRow = (c.startRow ?? 0) + first;
          c.endRow = (c.endRow ?? 0) + first;
          override(c);
          c.startRow -= first;
          c.endRow -= first;
        }
      : null,
    q.onlyFullyVisible,
    q.scrollbarHeight,
  );
  if (calc.startRow !== null) calc.startRow += first;
  if (calc.endRow !== null) calc.endRow += first;
  if (calc.startPosition !== null) calc.startPosition += skipped;
  return calc;
}
