// The Handsontable 6.2.2 options the sheet grid and the console's result grids share.
import type Handsontable from 'handsontable';
import { DEFAULT_COLUMN_WIDTH, ROW_HEADER_WIDTH } from '../app/constants';

export const SHARED_GRID_OPTIONS = {
  colHeaders: true,
  rowHeaderWidth: ROW_HEADER_WIDTH,
  colWidths: DEFAULT_COLUMN_WIDTH,
  fillHandle: true,
  copyPaste: true,
  manualColumnResize: true,
  manualRowResize: true,
  manualColumnMove: true,
  manualRowMove: false,
  minCols: 1,
  minRows: 1,
  outsideClickDeselects: false,
  autoWrapRow: false,
  autoWrapCol: false,
  renderAllRows: false,
  search: false,
  trimWhitespace: false,
  wordWrap: false,
  stretchH: 'none',
  // The typings know only numbers here; the grid takes any CSS length.
  width: '100%' as unknown as number,
  // height: the container's, in pixels, given at each build (gridHeight.ts)
} satisfies Handsontable.GridSettings;
