// The sheet view's Handsontable grid: its container, its build with the view's
// and the edits' hooks, the columns it was built with and shows, its selection,
// its widths and height.
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import Handsontable from 'handsontable';
import type { ColumnSetting } from '../native/engineTypes';
import type { Grid, ScrollPosition, SelectionRange } from './grid';
import { gridSettings, type GridHooks } from './gridSettings';
import { rowHeaderText } from './pageQuery';
import { moveColumns, moveItems } from './columnSettings';
import type { GridEdits } from './edits/gridEdits';
import { positionOf } from './edits/rowKey';
import type { SheetMemory } from './sheetMemory';
import { fillColumnHeader } from './columnHeader';
import { containerHeight, useGridHeight } from '../common/gridHeight';
import { keepRowHeights, type DrawnGrid } from '../common/rowHeights';
import { watchSelection } from '../statusBar/selectionStatus';
import { useLatest } from '../common/useLatest';

export interface SheetGridOptions {
  memory: SheetMemory | undefined;
  edits: GridEdits;
  gridColumnsRef: RefObject<ColumnSetting[]>; // the shown columns, in the order the grid shows them
  settingsRef: RefObject<ColumnSetting[]>;
  storeSettings: (list: ColumnSetting[]) => void; // keeps new column settings
  openFilter: (setting: ColumnSetting) => void;
  reportSelection: (values: unknown[]) => void;
}

const holderOf = (grid: Grid | null): HTMLElement | null =>
  grid ? grid.rootElement.querySelector<HTMLElement>('.wtHolder') : null;

export function scrollOf(grid: Grid | null): ScrollPosition {
  const holder = holderOf(grid);
  return { top: holder?.scrollTop ?? 0, left: holder?.scrollLeft ?? 0 };
}

// The top of a page.
export const PAGE_TOP: ScrollPosition = { top: 0, left: 0 };

// A new grid takes the selection that fits it (selecting runs the selection
// hook) and the scroll position.
export function placeView(grid: Grid, selection: readonly SelectionRange[], scroll: ScrollPosition): void {
  const rows = grid.countRows();
  const cols = grid.countCols();
  const fits = selection.filter((r) => r.every((v, i) => v >= 0 && v < (i % 2 === 0 ? rows : cols)));
  if (fits.length > 0) grid.selectCells(fits);
  const holder = holderOf(grid);
  if (holder) {
    holder.scrollTop = scroll.top;
    holder.scrollLeft = scroll.left;
  }
}

// Grid settings of a page whose rows hold the columns `built` in that order,
// shown in the order `shown`.
export function pageSettings(built: readonly ColumnSetting[], shown: readonly ColumnSetting[], data: unknown[][]): Record<string, unknown> {
  const widths = built.map((s) => s.width);
  const order = shown.map((s) => built.indexOf(s));
  return {
    colHeaders: built.map((s) => s.name),
    columns: built.map((_, c) => ({ data: c })),
    data,
    // The stored widths, so that the grid is drawn once, at its build.
    ...(widths.some((w) => w !== undefined) ? { manualColumnResize: widths } : {}),
    ...(order.some((p, i) => p !== i) ? { manualColumnMove: order } : {}),
  };
}

export function useSheetGrid({ memory, edits, gridColumnsRef, settingsRef, storeSettings, openFilter, reportSelection }: SheetGridOptions) {
  const latest = useLatest({ openFilter, reportSelection });
  const containerRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<Grid | null>(null);
  const selectionRef = useRef<SelectionRange[]>(memory?.selection ?? []);
  // The columns of the grid that is shown, in the order it was built with (and
  // in gridColumnsRef in the order it shows them): its headers, filter
  // buttons, widths and the edits follow these, whatever the column settings
  // became since.
  const builtRef = useRef<ColumnSetting[]>([]);
  const pageShownRef = useRef(false); // the grid holds a page of the sheet
  const buildingRef = useRef(false);

  // New column settings are kept, and every column of the grid gets its
  // stored width; the grid is drawn again.
  const setSettings = useCallback(
    (list: ColumnSetting[]) => {
      storeSettings(list);
      const grid = gridRef.current;
      if (!grid) return;
      const resize = grid.getPlugin('manualColumnResize');
      gridColumnsRef.current.forEach((s, c) => {
        if (s.width !== undefined) resize.setManualSize(c, s.width);
      });
      grid.render();
    },
    [storeSettings, gridColumnsRef],
  );

  const hooksRef = useRef<GridHooks | null>(null);
  if (!hooksRef.current) {
    hooksRef.current = {
      rowHeader: (row) => rowHeaderText(positionOf(edits.rows[row])),
      afterColumnMove: (columns, target) => {
        if (buildingRef.current) return; // a rebuilt grid taking its shown order
        gridColumnsRef.current = moveItems(gridColumnsRef.current, columns, target);
        setSettings(moveColumns(settingsRef.current, columns, target));
        requestAnimationFrame(() => gridRef.current?.render());
      },
      afterColumnResize: (column, width) => {
        const setting = gridColumnsRef.current[column];
        if (setting) setting.width = width;
      },
      // Runs while a new grid is being built too: the grid is the hook's own.
      afterGetColHeader(this: Grid, column, th) {
        if (column < 0) return;
        const setting = gridColumnsRef.current[column];
        fillColumnHeader(th, setting, String(this.getColHeader(column) ?? ''), (s) => latest.current.openFilter(s));
      },
      afterSelectionEnd: () => {
        const grid = gridRef.current;
        if (!grid) return;
        selectionRef.current = (grid.getSelected() ?? []).map(([r1, c1, r2, c2]) => [r1, c1, r2, c2] as SelectionRange);
      },
      beforeChange: edits.beforeChange,
      afterChange: edits.afterChange,
      beforePaste: edits.beforePaste,
      menuCallback: edits.menuCallback,
      canUndo: edits.canUndo,
      canRedo: edits.canRedo,
      undo: () => edits.undo(),
      redo: () => edits.redo(),
      afterCreateRow: edits.afterCreateRow,
      beforeRemoveRow: edits.beforeRemoveRow,
      afterRemoveRow: edits.afterRemoveRow,
      beforeKeyDown: edits.beforeKeyDown,
    };
  }
  const hooks = hooksRef.current;

  // Replaces the grid by a new one in the container.
  const buildGrid = useCallback(
    (extra: Record<string, unknown>): Grid | null => {
      const container = containerRef.current;
      if (!container) return null;
      gridRef.current?.destroy();
      container.replaceChildren();
      const host = document.createElement('div');
      host.style.width = '100%';
      container.appendChild(host);
      buildingRef.current = true;
      try {
        const hot = new Handsontable(host, { ...gridSettings(hooks), ...extra, height: containerHeight(container) });
        keepRowHeights(hot as unknown as DrawnGrid);
        const grid = hot as unknown as Grid;
        gridRef.current = grid;
        watchSelection(grid, (values) => latest.current.reportSelection(values));
        return grid;
      } finally {
        buildingRef.current = false;
      }
    },
    [hooks, latest],
  );

  // A page's grid, built with the page's columns.
  const buildPage = useCallback(
    (shown: ColumnSetting[], data: unknown[][]): Grid | null => {
      builtRef.current = shown;
      gridColumnsRef.current = shown;
      pageShownRef.current = true;
      return buildGrid(pageSettings(shown, shown, data));
    },
    [buildGrid, gridColumnsRef],
  );

  useGridHeight(containerRef, () => gridRef.current);
  useEffect(() => {
    const onResize = () => gridRef.current?.render();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  return { containerRef, gridRef, selectionRef, builtRef, pageShownRef, setSettings, buildGrid, buildPage };
}

export type SheetGrid = ReturnType<typeof useSheetGrid>;
