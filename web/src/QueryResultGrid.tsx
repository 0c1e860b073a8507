// One console answer in a grid. The grid works on the answer itself, so cells
// edited, pasted or filled and rows or columns added through its menu stay in
// the page's copy of the answer and show again when the grid is built anew.
import { useEffect, useRef } from 'react';
import Handsontable from 'handsontable';
import { DEFAULT_COLUMN_WIDTH, ROW_HEADER_WIDTH } from './constants';

interface Props {
  data: string[][];
}

function gridSettings(data: string[][]): Handsontable.GridSettings {
  return {
    data,
    colHeaders: true,
    rowHeaders: true,
    rowHeaderWidth: ROW_HEADER_WIDTH,
    colWidths: DEFAULT_COLUMN_WIDTH,
    autoColumnSize: false,
    columnSorting: true,
    // Unset, columnSorting turns this on, and the grid then keeps a deep copy
    // of the answer and compares it whole after every key press and click:
    // seconds on a big answer. Nothing but the grid changes the answer.
    observeChanges: false,
    contextMenu: true,
    fillHandle: true,
    copyPaste: true,
    manualColumnResize: true,
    manualRowResize: true,
    manualColumnMove: true,
    manualRowMove: false,
    minRows: 1,
    minCols: 1,
    outsideClickDeselects: false,
    autoWrapRow: false,
    autoWrapCol: false,
    trimWhitespace: false,
    wordWrap: false,
    renderAllRows: false,
    search: false,
    stretchH: 'none',
    // The typings know only numbers here; the grid takes any CSS length.
    width: '100%' as unknown as number,
    height: '100%' as unknown as number,
    // Without a row to look at, the grid takes its rows for objects and
    // cannot add the empty column of minCols; tell it rows are arrays.
    ...(data.length === 0 ? { dataSchema: [] } : {}),
  };
}

export default function QueryResultGrid({ data }: Props) {
  const containerRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    // For half a second after it takes its data the grid recounts every row
    // through the sort's row hook on each count, and building it counts often:
    // over 100,000 rows that is most of the build. So it is built and drawn
    // without the hook, that wait is ended, and sorting is turned on in the
    // frame after the first.
    const grid = new Handsontable(container, { ...gridSettings(data), columnSorting: false });
    grid.runHooks('skipLengthCache', 0);
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => grid.updateSettings({ columnSorting: true }, false));
    });
    return () => {
      cancelAnimationFrame(frame);
      grid.destroy();
    };
  }, [data]);

  return (
    <div
      className="query-result-grid"
      style={{ width: '100%', height: 'calc(100vh - 120px - 36px)', overflow: 'hidden', position: 'relative' }}
    >
      <div ref={containerRef} style={{ width: '100%', height: '100%' }} />
    </div>
  );
}
