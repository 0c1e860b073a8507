// The grids' cell renderer: the grid's own text renderer, drawing a very long
// text as its beginning with a muted mark at the cell's right edge that it
// goes on (laying out megabytes of text in one cell drew nothing and held
// every draw up).
import Handsontable from 'handsontable';
import { clippedText, isClipped } from './cellText';

export const CLIPPED_MARK = '…';

type Renderer = (instance: Handsontable, td: HTMLTableCellElement, row: number, col: number, prop: string | number, value: unknown, cellProperties: unknown) => void;

const textRenderer = Handsontable.renderers.TextRenderer as unknown as Renderer;

export const clippedTextRenderer: Renderer = (instance, td, row, col, prop, value, cellProperties) => {
  if (!isClipped(value)) {
    textRenderer(instance, td, row, col, prop, value, cellProperties);
    return;
  }
  textRenderer(instance, td, row, col, prop, clippedText(value), cellProperties);
  td.classList.add('cell-clipped');
  const mark = document.createElement('span');
  mark.className = 'cell-text-more';
  mark.textContent = CLIPPED_MARK;
  td.appendChild(mark);
};
