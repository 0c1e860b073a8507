// Handsontable 6 asks the height of every row, through the grid's row-height
// hooks, each time it draws after a scroll: it adds them up from the first row
// to find the rows in view, several times a draw, and again to place a cell it
// scrolls to. Over 200,000 rows a jump by keys (Ctrl+End) took that long that
// the cells in view stayed empty for frames. The grid's answers are kept here
// until something happens that can change them, and their sums by blocks of
// rows, so that the rows in view are found from the block before them.
import Handsontable from 'handsontable';
import { BLOCK_ROWS, DEFAULT_ROW_HEIGHT, rowOffsets, rowsInView, type RowOffsets, type RowsCalculator, type RowsCalculatorClass } from './rowOffsets';

// What can change a row's height or which row sits at a position.
const CHANGES = [
  'beforeRowResize',
  'afterRowResize',
  'afterCreateRow',
  'afterRemoveRow',
  'afterLoadData',
  'afterUpdateSettings',
  'afterColumnSort',
  'afterRowMove',
];

type RowHeight = (row: number) => number | undefined;

// The parts of Handsontable 6.2.2's drawing engine (Walkontable) read and
// replaced here.
interface Walkontable {
  wtSettings: { settings: Record<string, unknown> & { rowHeight: RowHeight }; getSetting(name: string): unknown };
  wtTable: { holder: HTMLElement; getRowHeight(row: number): number | undefined };
  wtViewport: {
    rowHeaderWidth: number;
    getViewportHeight(): number;
    rowsRenderCalculator: RowsCalculator | null;
    createRowsCalculator(visible?: boolean): RowsCalculator;
  };
  wtOverlays: {
    topOverlay: { getScrollPosition(): number; getTableParentOffset(): number; sumCellSizes(from: number, to: number): number };
  };
}

export interface DrawnGrid {
  view: { wt: Walkontable };
  addHook(name: string, callback: () => void): void;
}

const heightOrDefault = (height: number | undefined): number =>
  typeof height === 'number' && !Number.isNaN(height) ? height : DEFAULT_ROW_HEIGHT;

// Rows found from sums by blocks, as long as the grid has no fixed rows and
// draws only the rows in view (what the calculation above assumes).
function findRowsByBlocks(wt: Walkontable, offsets: RowOffsets): void {
  const viewport = wt.wtViewport;
  const top = wt.wtOverlays.topOverlay;
  const own = viewport.createRowsCalculator.bind(viewport);
  const Calculator = own(true).constructor as RowsCalculatorClass;
  const ownSum = top.sumCellSizes.bind(top);
  const plain = () =>
    !!wt.wtSettings.settings.renderAllRows || !!wt.wtSettings.getSetting('fixedRowsTop') || !!wt.wtSettings.getSetting('fixedRowsBottom');
  viewport.createRowsCalculator = (visible = false) => {
    if (plain()) return own(visible);
    // Rows drawn last may have been measured taller since.
    const drawn = viewport.rowsRenderCalculator;
    if (drawn && drawn.startRow !== null && drawn.endRow !== null) offsets.forget(drawn.startRow, drawn.endRow);
    viewport.rowHeaderWidth = NaN;
    const holder = wt.wtTable.holder;
    return rowsInView(
      Calculator,
      {
        viewportHeight: viewport.getViewportHeight(),
        scrollOffset: Math.max(0, top.getScrollPosition() - top.getTableParentOffset()),
        totalRows: Number(wt.wtSettings.getSetting('totalRows')),
        rowHeight: (row) => wt.wtTable.getRowHeight(row),
        override: visible ? null : (wt.wtSettings.settings.viewportRowCalculatorOverride as (calc: RowsCalculator) => void),
        onlyFullyVisible: visible,
        scrollbarHeight: holder.clientHeight === holder.offsetHeight ? 0 : Handsontable.dom.getScrollbarWidth(),
      },
      offsets,
    );
  };
  top.sumCellSizes = (from, to) => (to - from > 2 * BLOCK_ROWS ? offsets.before(to) - offsets.before(from) : ownSum(from, to));
}

export function keepRowHeights(grid: DrawnGrid): void {
  const wt = grid.view.wt;
  const settings = wt.wtSettings.settings;
  const ask = settings.rowHeight;
  // By row; null stands for "no height of its own".
  let heights: (number | null)[] = [];
  settings.rowHeight = (row) => {
    const known = heights[row];
    if (known !== undefined) return known === null ? undefined : known;
    const height = ask(row);
    heights[row] = height === undefined ? null : height;
    return height;
  };
  const offsets = rowOffsets(
    (row) => heightOrDefault(wt.wtTable.getRowHeight(row)),
    () => Number(wt.wtSettings.getSetting('totalRows')),
  );
  const forget = () => {
    heights = [];
    offsets.forget();
  };
  for (const hook of CHANGES) grid.addHook(hook, forget);
  findRowsByBlocks(wt, offsets);
}
