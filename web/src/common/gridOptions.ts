// The Handsontable 6.2.2 options the sheet grid and the console's result grids share.
import Handsontable from 'handsontable';
import { DEFAULT_COLUMN_WIDTH, ROW_HEADER_WIDTH } from '../app/constants';
import { clippedTextRenderer } from './cellRenderer';

// Ctrl+Home and Ctrl+End select the first or last row's cell of the column
// alone. Handsontable 6.2.2 reads the held Ctrl of these keys as "add to the
// selection" and keeps the cell it left selected beside the new one.
function jumpToColumnEnd(this: Handsontable, event: Event): void {
  if (!(event instanceof KeyboardEvent) || !(event.ctrlKey || event.metaKey) || event.shiftKey || event.altKey) return;
  if (event.key !== 'Home' && event.key !== 'End') return;
  const range = this.getSelectedRangeLast();
  // The typings give the editor as a bare object.
  const editor = this.getActiveEditor() as { isOpened(): boolean } | undefined;
  if (!range || editor?.isOpened()) return;
  this.selectCell(event.key === 'Home' ? 0 : this.countRows() - 1, Math.max(0, range.from.col));
  event.preventDefault();
  Handsontable.dom.stopImmediatePropagation(event);
}

export const SHARED_GRID_OPTIONS = {
  beforeKeyDown: jumpToColumnEnd,
  colHeaders: true,
  // A very long text is drawn as its beginning.
  renderer: clippedTextRenderer as unknown as Handsontable.renderers.Base,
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
