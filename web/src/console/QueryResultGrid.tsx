// One console answer in a grid. The grid works on the answer itself, so cells
// edited, pasted or filled and rows or columns added through its menu stay in
// the page's copy of the answer and show again when the grid is built anew.
import { useEffect, useRef } from 'react';
import Handsontable from 'handsontable';
import { SHARED_GRID_OPTIONS } from '../common/gridOptions';
import { containerHeight, useGridHeight, type SizedGrid } from '../common/gridHeight';
import { keepRowHeights, type DrawnGrid } from '../common/rowHeights';

interface Props {
  data: string[][];
}

function gridSettings(data: string[][]): Handsontable.GridSettings {
  return {
    ...SHARED_GRID_OPTIONS,
    data,
    rowHeaders: true,
    autoColumnSize: false,
    columnSorting: true,
    // Unset, columnSorting turns this on, and the grid then keeps a deep copy
    // of the answer and compares it whole after every key press and click:
    // seconds on a big answer. Nothing but the grid changes the answer.
    observeChanges: false,
    contextMenu: true,
    // Without a row to look at, the grid takes its rows for objects and
    // cannot add the empty column of minCols; tell it rows are arrays.
    ...(data.length === 0 ? { dataSchema: [] } : {}),
  };
}

export default function QueryResultGrid({ data }: Props) {
  const boxRef = useRef<HTMLDivElement>(null);
  const containerRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<Handsontable | null>(null);
  useGridHeight(boxRef, () => gridRef.current as unknown as SizedGrid | null);

  useEffect(() => {
    const container = containerRef.current;
    const box = boxRef.current;
    if (!container || !box) return;
    // For half a second after it takes its data the grid recounts every row
    // through the sort's row hook on each count, and building it counts often:
    // over 100,000 rows that is most of the build. So it is built and drawn
    // without the hook, that wait is ended, and sorting is turned on in the
    // frame after the first.
    const grid = new Handsontable(container, { ...gridSettings(data), columnSorting: false, height: containerHeight(box) });
    keepRowHeights(grid as unknown as DrawnGrid);
    gridRef.current = grid;
    grid.runHooks('skipLengthCache', 0);
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => grid.updateSettings({ columnSorting: true }, false));
    });
    return () => {
      cancelAnimationFrame(frame);
      gridRef.current = null;
      grid.destroy();
    };
  }, [data]);

  return (
    <div
      ref={boxRef}
      className="query-result-grid"
      style={{ width: '100%', height: 'calc(100vh - 120px - 36px)', overflow: 'hidden', position: 'relative' }}
    >
      <div ref={containerRef} style={{ width: '100%' }} />
    </div>
  );
}
