// Handsontable 6 asks the height of every row, through the grid's row-height
// hooks, each time it draws after a scroll (it adds them up from the first
// row): over 50,000 rows that alone fills a frame. The grid's answers are kept
// here until something happens that can change them.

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

export interface DrawnGrid {
  view: { wt: { wtSettings: { settings: { rowHeight: RowHeight } } } };
  addHook(name: string, callback: () => void): void;
}

export function keepRowHeights(grid: DrawnGrid): void {
  const settings = grid.view.wt.wtSettings.settings;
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
  const forget = () => {
    heights = [];
  };
  for (const hook of CHANGES) grid.addHook(hook, forget);
}
