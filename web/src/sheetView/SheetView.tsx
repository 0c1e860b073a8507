// One sheet's paged grid: a toolbar, and below it a Handsontable grid holding
// one page of the sheet's rows, with the sheet's pending edits.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import Handsontable from 'handsontable';
import type { ColumnSetting, FileEntry, FilterCondition, SheetSelectResult, SheetStatus, SortType } from '../native/engineTypes';
import {
  CONSOLE_ROUTE,
  CONSOLE_WINDOW_HEIGHT,
  CONSOLE_WINDOW_LABEL,
  CONSOLE_WINDOW_WIDTH,
  APP_TITLE_PREFIX,
  DEFAULT_PAGE_SIZE,
  INITIAL_TOTAL,
  FIRST_PAGE_DELAY_MS,
  INFO_POLL_INTERVAL_MS,
} from '../app/constants';
import {
  EVENT_FIRST,
  invokeInfo,
  invokeQueryConsole,
  invokeSelect,
  invokeTableNameChange,
  invokeUpdate,
} from '../native/engine';
import { createWebviewWindow, getAllWindows, getVersion, readClipboardText, setWindowFocus } from '../native/shell';
import type { Grid, SelectionRange } from './grid';
import { gridSettings, type GridHooks } from './gridSettings';
import { buildFilters, buildOrder, offsetAfterFilters, pagingTotal, rowHeaderText, shownSettings } from './pageQuery';
import {
  cacheColumnSettings,
  columnSettingsCache,
  mergeInfoColumns,
  moveColumns,
  moveItems,
  sameColumns,
} from './columnSettings';
import { PendingEdits, type EditContext, type TailBounds } from './edits/pendingEdits';
import { forgetSheet, rememberSheet, sheetMemory, type GridPage } from './sheetMemory';
import { isEditKey } from '../app/keys';
import EditNotice from './edits/EditNotice';
import { answerNumber, lastOrdinalQuery, ordinalAndNeighbourQuery } from './edits/editStatements';
import { fillColumnHeader } from './columnHeader';
import { containerHeight, useGridHeight } from '../common/gridHeight';
import { keepRowHeights, type DrawnGrid } from '../common/rowHeights';
import SheetToolbar from './SheetToolbar';
import LoadingOverlay from '../common/LoadingOverlay';
import SortFilterDialog, { type DialogOrder } from '../dialogs/SortFilterDialog';
import AdvancedSettingsDialog, { type AdvancedSettingsResult } from '../dialogs/AdvancedSettingsDialog';
import ExportDialog from '../export/ExportDialog';
import { useExportFlow } from '../export/exportFlow';
import { applySortFilter } from '../dialogs/sortFilterRules';
import { watchSelection } from '../statusBar/selectionStatus';
import { useShellEvent } from '../common/useShellEvent';

export interface SheetViewProps {
  file: FileEntry;
  setFiles: (update: (files: FileEntry[]) => FileEntry[]) => void;
  status: SheetStatus;
  setStatus: (update: (status: SheetStatus) => SheetStatus) => void;
}

// What end-to-end tests read of the view; set only under WebDriver.
declare global {
  interface Window {
    __quorSheetView?: { grid: () => Grid | null; edits: PendingEdits; page: () => { offset: number; pageSize: number; total: number; settings: ColumnSetting[]; table: string }; goTo: (offset: number) => void };
  }
}

const editEngine = {
  query: invokeQueryConsole,
  update: invokeUpdate,
  clipboard: readClipboardText,
};

// Where rows the grid appends below the page go in sheet order.
async function tailBounds(table: string, answer: SheetSelectResult): Promise<TailBounds | null> {
  try {
    const last = answer.ids[answer.ids.length - 1];
    if (last === undefined) {
      return { lo: answerNumber((await invokeQueryConsole(lastOrdinalQuery(table)))[0]?.[0]) ?? 0, hi: null };
    }
    const row = (await invokeQueryConsole(ordinalAndNeighbourQuery(table, last, 'next')))[0];
    return row ? { lo: Number(row[0]), hi: answerNumber(row[1]) } : null;
  } catch (e) {
    console.error('行の位置取得エラー:', e);
    return null;
  }
}

export const SELECT_ANSWER_MARK = 'quor-select-answer';

const holderOf = (grid: Grid | null): HTMLElement | null =>
  grid ? grid.rootElement.querySelector<HTMLElement>('.wtHolder') : null;

// A new grid takes the selection that fits it (selecting runs the selection
// hook) and the scroll position.
function placeView(grid: Grid, selection: readonly SelectionRange[], scroll: { top: number; left: number }): void {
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
function pageSettings(built: readonly ColumnSetting[], shown: readonly ColumnSetting[], data: unknown[][]): Record<string, unknown> {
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

export default function SheetView({ file, setFiles, setStatus }: SheetViewProps) {
  // What the sheet left behind when its tab was last left.
  const memoryRef = useRef(sheetMemory(file.table));
  const memory = memoryRef.current;
  const [settings, setSettingsState] = useState<ColumnSetting[]>(() => columnSettingsCache.get(file.table) ?? []);
  const [busy, setBusy] = useState(0);
  const [pageSize, setPageSize] = useState(memory?.pageSize ?? DEFAULT_PAGE_SIZE);
  const [offset, setOffset] = useState(memory?.offset ?? 0);
  const [total, setTotal] = useState(memory?.total ?? INITIAL_TOTAL);
  // null: the last page had no filters
  const [matched, setMatched] = useState<number | null>(memory?.matched ?? null);
  const [notice, setNotice] = useState<string | null>(null);
  const [refreshStamp, setRefreshStamp] = useState(() => Date.now());
  const [sortFilter, setSortFilter] = useState<{ isShow: boolean; column: ColumnSetting | null }>({ isShow: false, column: null });
  const [exportShow, setExportShow] = useState(false);
  const [advancedShow, setAdvancedShow] = useState(false);
  const [, editsChanged] = useReducer((n: number) => n + 1, 0);
  const exportFlow = useExportFlow();

  const containerRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<Grid | null>(null);
  const aliveRef = useRef(true);
  const fileRef = useRef(file);
  fileRef.current = file;
  const settingsRef = useRef(settings);
  const pageRef = useRef({ pageSize, offset, total, matched });
  pageRef.current = { pageSize, offset, total, matched };
  const selectionRef = useRef<SelectionRange[]>(memory?.selection ?? []);
  const pollRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The columns of the grid that is shown, in the order it was built with and
  // in the order it shows them: its headers, filter buttons, widths and the
  // edits follow these, whatever the column settings became since.
  const builtRef = useRef<ColumnSetting[]>(memory?.page?.built ?? []);
  const gridColumnsRef = useRef<ColumnSetting[]>(memory?.page?.shown ?? []);
  const pageShownRef = useRef(!!memory?.page); // the grid holds a page of the sheet
  const buildingRef = useRef(false);
  const busyRef = useRef(0);

  const editContext: EditContext = {
    table: () => fileRef.current.table,
    columns: () => gridColumnsRef.current.map((s) => s.origin),
    changed: () => editsChanged(),
    notify: (text) => setNotice(text),
  };
  const editsRef = useRef<PendingEdits | null>(null);
  if (!editsRef.current) {
    editsRef.current = (memory?.page && memory.edits) || new PendingEdits(editContext, editEngine);
    editsRef.current.bind(editContext);
  }
  const edits = editsRef.current;

  // The overlay goes in the task that ends the work, so the frame that draws
  // a new grid is also the one without the overlay.
  const busyWhile = useCallback(<T,>(work: Promise<T>): Promise<T> => {
    busyRef.current++;
    setBusy((n) => n + 1);
    return work.finally(() => {
      busyRef.current--;
      flushSync(() => setBusy((n) => n - 1));
    });
  }, []);

  // Every column of the grid gets its stored width; the grid is drawn again.
  const applyWidths = useCallback((grid: Grid | null) => {
    if (!grid) return;
    const resize = grid.getPlugin('manualColumnResize');
    gridColumnsRef.current.forEach((s, c) => {
      if (s.width !== undefined) resize.setManualSize(c, s.width);
    });
    grid.render();
  }, []);

  const setSettings = useCallback(
    (list: ColumnSetting[]) => {
      settingsRef.current = list;
      setSettingsState(list);
      cacheColumnSettings(fileRef.current.table, list);
      applyWidths(gridRef.current);
    },
    [applyWidths],
  );

  const openFilter = useCallback((setting: ColumnSetting) => setSortFilter({ isShow: true, column: setting }), []);

  const hooksRef = useRef<GridHooks | null>(null);
  if (!hooksRef.current) {
    hooksRef.current = {
      rowHeader: (row) => rowHeaderText(edits.rows[row]?.ordinal),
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
        fillColumnHeader(th, setting, String(this.getColHeader(column) ?? ''), openFilter);
      },
      afterSelectionEnd: () => {
        const grid = gridRef.current;
        if (!grid) return;
        selectionRef.current = (grid.getSelected() ?? []).map(([r1, c1, r2, c2]) => [r1, c1, r2, c2] as SelectionRange);
      },
      beforeChange: edits.beforeChange,
      afterChange: edits.afterChange,
      afterUndo: edits.afterUndo,
      afterRedo: edits.afterRedo,
      beforePaste: edits.beforePaste,
      menuCallback: edits.menuCallback,
      beforeUndo: edits.beforeUndo,
      beforeRedo: edits.beforeRedo,
      afterCreateRow: edits.afterCreateRow,
      beforeRemoveRow: edits.beforeRemoveRow,
      afterRemoveRow: edits.afterRemoveRow,
    };
  }
  const hooks = hooksRef.current;
  const reportSelection = useCallback((values: unknown[]) => setStatus((s) => ({ ...s, selected: values })), [setStatus]);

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
        watchSelection(grid, reportSelection);
        return grid;
      } finally {
        buildingRef.current = false;
      }
    },
    [hooks, reportSelection],
  );

  useGridHeight(containerRef, () => gridRef.current);

  const loadPage = useCallback(() => {
    const list = settingsRef.current;
    if (list.length === 0) return;
    const holder = holderOf(gridRef.current);
    const scroll = { top: holder?.scrollTop ?? 0, left: holder?.scrollLeft ?? 0 };
    const shown = shownSettings(list);
    const table = fileRef.current.table;
    const { offset: at, pageSize: limit } = pageRef.current;
    const filters = buildFilters(list);
    const work = invokeSelect({
      table,
      columns: shown.map((s) => s.origin),
      offset: at,
      limit,
      order: buildOrder(list),
      filters,
    }).then(async (answer) => {
      // Benchmarks time the grid from here.
      performance.clearMarks(SELECT_ANSWER_MARK);
      performance.mark(SELECT_ANSWER_MARK);
      const tail = await tailBounds(table, answer);
      if (!aliveRef.current) return;
      edits.load(answer.ids, answer.ordinals, tail);
      setMatched(filters.length > 0 ? answer.matched : null);
      builtRef.current = shown;
      gridColumnsRef.current = shown;
      pageShownRef.current = true;
      const grid = buildGrid(pageSettings(shown, shown, answer.data));
      if (!grid) return;
      edits.show(grid);
      placeView(grid, selectionRef.current, scroll);
      editsChanged();
    });
    void busyWhile(work).catch((e) => console.error('ページ取得エラー:', e));
  }, [buildGrid, busyWhile, edits]);

  // Settles once the answer has been handled, whether it came or not.
  const loadInfo = useCallback(
    (step?: () => void): Promise<void> => {
      return invokeInfo(fileRef.current.table).then(
        (answer) => {
          if (!aliveRef.current) return;
          setTotal(answer.total);
          const list = mergeInfoColumns(settingsRef.current, answer.columns);
          setSettings(list);
          clearTimeout(pollRef.current);
          if (fileRef.current.status === 'loading') pollRef.current = setTimeout(() => loadInfo(), INFO_POLL_INTERVAL_MS);
          if (step) step();
          // New columns: a page shows them at once when no edit waits on the
          // grid as it is; else at the next load.
          else if (pageShownRef.current && !sameColumns(shownSettings(list), builtRef.current) && edits.pendingEntries.length === 0) loadPage();
        },
        () => {}, // polling stops; the end of the import brings a new entry
      );
    },
    [setSettings, loadPage, edits],
  );

  const firstPageLater = useCallback(() => {
    setTimeout(() => aliveRef.current && loadPage(), FIRST_PAGE_DELAY_MS);
  }, [loadPage]);

  // The grid as the tab leaves it, when it holds anything a reload would lose.
  const leftPage = (grid: Grid | null): GridPage | null => {
    if (!grid || !pageShownRef.current) return null;
    const history = grid.undoRedo;
    const done = [...(history?.doneActions ?? [])];
    const undone = [...(history?.undoneActions ?? [])];
    const kept = edits.pendingEntries.length + edits.redoEntries.length + done.length + undone.length;
    if (kept === 0) return null;
    const holder = holderOf(grid);
    return {
      data: grid.getSourceData(),
      built: builtRef.current,
      shown: gridColumnsRef.current,
      done,
      undone,
      scroll: { top: holder?.scrollTop ?? 0, left: holder?.scrollLeft ?? 0 },
    };
  };

  useShellEvent(EVENT_FIRST, () => {
    // Only a sheet that is still importing follows the import's first rows:
    // reloading another would drop its pending edits. A view whose first
    // information came too early (no table or no columns yet) reads it again first.
    if (fileRef.current.status !== 'loading') return;
    if (settingsRef.current.length > 0) loadPage();
    else loadInfo(loadPage);
  });

  // Creation and removal.
  useEffect(() => {
    aliveRef.current = true;
    const table = fileRef.current.table;
    forgetSheet(table);
    const saved = memory?.page ?? null;
    if (saved) {
      // The page as it was left, with its edits and undo history.
      const grid = buildGrid(pageSettings(saved.built, saved.shown, saved.data));
      if (grid) {
        edits.resume(grid, saved.done, saved.undone);
        placeView(grid, selectionRef.current, saved.scroll);
      }
    }
    // While the view is busy its grid takes no key that would change cells:
    // the load or apply under way would drop what they made.
    const onBusyKey = (e: KeyboardEvent) => {
      if (busyRef.current === 0 || !isEditKey(e)) return;
      if (e.target instanceof Element && e.target.closest('.modal')) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    window.addEventListener('keydown', onBusyKey, true);
    const onResize = () => gridRef.current?.render();
    window.addEventListener('resize', onResize);
    if (saved) loadInfo();
    else {
      // The empty grid is built once the first information is handled, so
      // that its build runs during the first page's delay.
      void loadInfo(firstPageLater).then(() => {
        if (!aliveRef.current || gridRef.current) return;
        const grid = buildGrid({});
        if (grid) edits.attach(grid);
      });
      if (settingsRef.current.length > 0) loadPage();
    }
    if (navigator.webdriver) {
      window.__quorSheetView = {
        grid: () => gridRef.current,
        edits,
        page: () => ({ ...pageRef.current, settings: settingsRef.current, table: fileRef.current.table }),
        goTo: setOffset,
      };
    }
    return () => {
      aliveRef.current = false;
      clearTimeout(pollRef.current);
      window.removeEventListener('resize', onResize);
      window.removeEventListener('keydown', onBusyKey, true);
      // A count of running edits, not a node: its value as the view goes.
      // eslint-disable-next-line react-hooks/exhaustive-deps
      if (busyRef.current === 0) {
        const { pageSize: size, offset: at, total: count, matched: passing } = pageRef.current;
        rememberSheet(table, {
          edits,
          pageSize: size,
          offset: at,
          total: count,
          matched: passing,
          selection: selectionRef.current,
          page: leftPage(gridRef.current),
        });
      }
      gridRef.current?.destroy();
      gridRef.current = null;
      if (window.__quorSheetView?.edits === edits) delete window.__quorSheetView;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A new page position, page size or stamp reloads the page, asked for
  // before the frame is drawn.
  const started = useRef(false);
  useLayoutEffect(() => {
    if (!started.current) {
      started.current = true;
      return;
    }
    loadPage();
  }, [pageSize, offset, refreshStamp, loadPage]);

  // A replaced entry (its import ended): information and page once more.
  const firstFile = useRef(file);
  useEffect(() => {
    if (file === firstFile.current) return;
    loadInfo(firstPageLater);
  }, [file, loadInfo, firstPageLater]);

  const reloadNextFrame = () => requestAnimationFrame(() => setRefreshStamp(Date.now()));

  const onSortFilter = (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => {
    const column = sortFilter.column;
    if (!column) return;
    const next = applySortFilter(settingsRef.current, column.origin, order, type, conditions);
    const at = offsetAfterFilters(pageRef.current.offset, buildFilters(settingsRef.current), buildFilters(next));
    setSettings(next);
    requestAnimationFrame(() => {
      setOffset(at);
      setRefreshStamp(Date.now());
    });
  };

  const onAdvanced = ({ table, columns }: AdvancedSettingsResult) => {
    setSettings(columns);
    const old = fileRef.current.table;
    if (table === old) {
      reloadNextFrame();
      return;
    }
    // A rejected name: the page is reloaded, so that it shows the columns applied with it.
    invokeTableNameChange(old, table).then(
      () => setFiles((files) => files.map((f) => (f.table === old ? { ...f, table } : f))),
      () => reloadNextFrame(),
    );
  };

  const openConsole = async () => {
    const labels = await getAllWindows().catch(() => [] as string[]);
    if (labels.includes(CONSOLE_WINDOW_LABEL)) {
      await setWindowFocus(CONSOLE_WINDOW_LABEL).catch(() => {});
      return;
    }
    const version = await getVersion().catch(() => '');
    await createWebviewWindow(CONSOLE_WINDOW_LABEL, {
      url: CONSOLE_ROUTE,
      title: `${APP_TITLE_PREFIX}${version} - SQL Editor`,
      width: CONSOLE_WINDOW_WIDTH,
      height: CONSOLE_WINDOW_HEIGHT,
    }).catch((e) => console.error('SQLエディタ起動エラー:', e));
  };

  const applyEdits = () => {
    if (edits.pendingEntries.length === 0) return;
    void busyWhile(edits.apply(loadPage));
  };

  return (
    <div className="sheet-view">
      <SheetToolbar
        offset={offset}
        pageSize={pageSize}
        total={pagingTotal(total, matched)}
        rows={gridRef.current?.countRows() ?? 0}
        pending={edits.pendingEntries.length > 0}
        setOffset={setOffset}
        setPageSize={setPageSize}
        onReload={() => setRefreshStamp(Date.now())}
        onApply={applyEdits}
        onAdvanced={() => setAdvancedShow(true)}
        onConsole={() => void openConsole()}
        onExport={() => setExportShow(true)}
      />
      <div ref={containerRef} className="sheet-grid" />
      {busy > 0 && <LoadingOverlay />}
      <SortFilterDialog
        isShow={sortFilter.isShow}
        column={sortFilter.column}
        onApply={onSortFilter}
        onClose={() => setSortFilter((s) => ({ ...s, isShow: false }))}
      />
      <AdvancedSettingsDialog
        handsontable={gridRef.current as unknown as Handsontable | null}
        isShow={advancedShow}
        file={file}
        columns={settings}
        onClose={() => setAdvancedShow(false)}
        onApply={onAdvanced}
      />
      <ExportDialog
        isShow={exportShow}
        onClose={() => setExportShow(false)}
        onExport={(options) =>
          exportFlow.run(options, {
            table: fileRef.current.table,
            columns: settingsRef.current,
            pageSize: pageRef.current.pageSize,
            offset: pageRef.current.offset,
          })
        }
      />
      {exportFlow.notice}
      <EditNotice text={notice} onClose={() => setNotice(null)} />
    </div>
  );
}
