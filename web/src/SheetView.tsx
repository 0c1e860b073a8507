// One sheet's paged grid: a toolbar, and below it a Handsontable grid holding
// one page of the sheet's rows, with the sheet's pending edits.
import { useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import Handsontable from 'handsontable';
import type { ColumnSetting, FileEntry, FilterCondition, SheetSelectResult, SheetStatus, SortType } from './types';
import {
  CONSOLE_ROUTE,
  CONSOLE_WINDOW_HEIGHT,
  CONSOLE_WINDOW_LABEL,
  CONSOLE_WINDOW_WIDTH,
  APP_TITLE_PREFIX,
  DEFAULT_PAGE_SIZE,
  FIRST_PAGE_DELAY_MS,
  INFO_POLL_INTERVAL_MS,
} from './constants';
import {
  EVENT_FIRST,
  invokeInfo,
  invokeQueryConsole,
  invokeSelect,
  invokeTableNameChange,
  invokeUpdate,
} from './engine';
import { createWebviewWindow, getAllWindows, getVersion, listen, readClipboardText, setWindowFocus } from './shell';
import type { Grid, SelectionRange } from './grid';
import { gridSettings, type GridHooks } from './gridSettings';
import { buildFilters, buildOrder, rowHeaderText, shownSettings } from './pageQuery';
import { cacheColumnSettings, columnSettingsCache, mergeInfoColumns, moveColumns } from './columnSettings';
import { PendingEdits, type TailBounds } from './pendingEdits';
import { answerNumber, lastOrdinalQuery, ordinalAndNeighbourQuery } from './editStatements';
import { fillColumnHeader } from './columnHeader';
import SheetToolbar from './SheetToolbar';
import LoadingOverlay from './LoadingOverlay';
import SortFilterDialog, { type DialogOrder } from './SortFilterDialog';
import AdvancedSettingsDialog, { type AdvancedSettingsResult } from './AdvancedSettingsDialog';
import ExportDialog from './ExportDialog';
import { useExportFlow } from './exportFlow';
import { applySortFilter } from './sortFilterRules';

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

export default function SheetView({ file, setFiles, setStatus }: SheetViewProps) {
  const [settings, setSettingsState] = useState<ColumnSetting[]>(() => columnSettingsCache.get(file.table) ?? []);
  const [busy, setBusy] = useState(0);
  const [pageSize, setPageSize] = useState(DEFAULT_PAGE_SIZE);
  const [offset, setOffset] = useState(0);
  const [total, setTotal] = useState(100);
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
  const pageRef = useRef({ pageSize, offset, total });
  pageRef.current = { pageSize, offset, total };
  const selectionRef = useRef<SelectionRange[]>([]);
  const pollRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const editsRef = useRef<PendingEdits | null>(null);
  if (!editsRef.current) {
    editsRef.current = new PendingEdits(
      {
        table: () => fileRef.current.table,
        columns: () => shownSettings(settingsRef.current).map((s) => s.origin),
        changed: () => editsChanged(),
      },
      editEngine,
    );
  }
  const edits = editsRef.current;

  // The overlay goes in the task that ends the work, so the frame that draws
  // a new grid is also the one without the overlay.
  const busyWhile = useCallback(<T,>(work: Promise<T>): Promise<T> => {
    setBusy((n) => n + 1);
    return work.finally(() => flushSync(() => setBusy((n) => n - 1)));
  }, []);

  // Every shown column gets its stored width; the grid is drawn again.
  const applyWidths = useCallback((grid: Grid | null, list: readonly ColumnSetting[]) => {
    if (!grid) return;
    const resize = grid.getPlugin('manualColumnResize');
    shownSettings(list).forEach((s, c) => {
      if (s.width !== undefined) resize.setManualSize(c, s.width);
    });
    grid.render();
  }, []);

  const setSettings = useCallback(
    (list: ColumnSetting[]) => {
      settingsRef.current = list;
      setSettingsState(list);
      cacheColumnSettings(fileRef.current.table, list);
      applyWidths(gridRef.current, list);
    },
    [applyWidths],
  );

  const openFilter = useCallback((setting: ColumnSetting) => setSortFilter({ isShow: true, column: setting }), []);

  const hooksRef = useRef<GridHooks | null>(null);
  if (!hooksRef.current) {
    hooksRef.current = {
      rowHeader: (row) => rowHeaderText(edits.rows[row]?.ordinal),
      afterColumnMove: (columns, target) => {
        setSettings(moveColumns(settingsRef.current, columns, target));
        requestAnimationFrame(() => gridRef.current?.render());
      },
      afterColumnResize: (column, width) => {
        const setting = shownSettings(settingsRef.current)[column];
        if (setting) setting.width = width;
      },
      // Runs while a new grid is being built too: the grid is the hook's own.
      afterGetColHeader(this: Grid, column, th) {
        if (column < 0) return;
        const setting = shownSettings(settingsRef.current)[column];
        fillColumnHeader(th, setting, String(this.getColHeader(column) ?? ''), openFilter);
      },
      afterSelectionEnd: () => {
        const grid = gridRef.current;
        if (!grid) return;
        const ranges = (grid.getSelected() ?? []).map(([r1, c1, r2, c2]) => [r1, c1, r2, c2] as SelectionRange);
        selectionRef.current = ranges;
        const values = ranges.flatMap(([r1, c1, r2, c2]) =>
          grid.getData(Math.max(0, r1), Math.max(0, c1), Math.max(0, r2), Math.max(0, c2)).flat(),
        );
        setStatus((s) => ({ ...s, selected: values }));
      },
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

  // Replaces the grid by a new one in the container.
  const buildGrid = useCallback(
    (extra: Record<string, unknown>): Grid | null => {
      const container = containerRef.current;
      if (!container) return null;
      gridRef.current?.destroy();
      container.replaceChildren();
      const host = document.createElement('div');
      host.style.width = '100%';
      host.style.height = '100%';
      container.appendChild(host);
      const grid = new Handsontable(host, { ...gridSettings(hooks), ...extra }) as unknown as Grid;
      gridRef.current = grid;
      return grid;
    },
    [hooks],
  );

  const loadPage = useCallback(() => {
    const list = settingsRef.current;
    if (list.length === 0) return;
    const holder = holderOf(gridRef.current);
    const scroll = { top: holder?.scrollTop ?? 0, left: holder?.scrollLeft ?? 0 };
    const shown = shownSettings(list);
    const table = fileRef.current.table;
    const { offset: at, pageSize: limit } = pageRef.current;
    const work = invokeSelect({
      table,
      columns: shown.map((s) => s.origin),
      offset: at,
      limit,
      order: buildOrder(list),
      filters: buildFilters(list),
    }).then(async (answer) => {
      // Benchmarks time the grid from here.
      performance.clearMarks(SELECT_ANSWER_MARK);
      performance.mark(SELECT_ANSWER_MARK);
      const tail = await tailBounds(table, answer);
      if (!aliveRef.current) return;
      edits.load(answer.ids, answer.ordinals, tail);
      const widths = shown.map((s) => s.width);
      const grid = buildGrid({
        colHeaders: shown.map((s) => s.name),
        columns: shown.map((_, c) => ({ data: c })),
        data: answer.data,
        // The stored widths, so that the grid is drawn once, at its build.
        ...(widths.some((w) => w !== undefined) ? { manualColumnResize: widths } : {}),
      });
      if (!grid) return;
      edits.show(grid);
      const rows = grid.countRows();
      const cols = grid.countCols();
      const fits = selectionRef.current.filter((r) => r.every((v, i) => v >= 0 && v < (i % 2 === 0 ? rows : cols)));
      if (fits.length > 0) grid.selectCells(fits);
      const newHolder = holderOf(grid);
      if (newHolder) {
        newHolder.scrollTop = scroll.top;
        newHolder.scrollLeft = scroll.left;
      }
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
          setSettings(mergeInfoColumns(settingsRef.current, answer.columns));
          clearTimeout(pollRef.current);
          if (fileRef.current.status === 'loading') pollRef.current = setTimeout(() => loadInfo(), INFO_POLL_INTERVAL_MS);
          step?.();
        },
        () => {}, // polling stops; the end of the import brings a new entry
      );
    },
    [setSettings],
  );

  const firstPageLater = useCallback(() => {
    setTimeout(() => aliveRef.current && loadPage(), FIRST_PAGE_DELAY_MS);
  }, [loadPage]);

  // Creation and removal.
  useEffect(() => {
    aliveRef.current = true;
    let unlisten: (() => Promise<void>) | null = null;
    let gone = false;
    listen(EVENT_FIRST, () => {
      // Only a sheet that is still importing follows the import's first rows:
      // reloading another would drop its pending edits. A view whose first
      // information came too early (no table or no columns yet) reads it again first.
      if (fileRef.current.status !== 'loading') return;
      if (settingsRef.current.length > 0) loadPage();
      else loadInfo(loadPage);
    }).then(
      (fn) => (gone ? void fn() : (unlisten = fn)),
      () => {},
    );
    const onResize = () => gridRef.current?.render();
    window.addEventListener('resize', onResize);
    // The empty grid is built once the first information is handled, so
    // that its build runs during the first page's delay.
    void loadInfo(firstPageLater).then(() => {
      if (!aliveRef.current || gridRef.current) return;
      const grid = buildGrid({});
      if (grid) edits.attach(grid);
    });
    if (settingsRef.current.length > 0) loadPage();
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
      gone = true;
      clearTimeout(pollRef.current);
      window.removeEventListener('resize', onResize);
      if (unlisten) void unlisten();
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
    setSettings(applySortFilter(settingsRef.current, column.origin, order, type, conditions));
    reloadNextFrame();
  };

  const onAdvanced = ({ table, columns }: AdvancedSettingsResult) => {
    setSettings(columns);
    const old = fileRef.current.table;
    if (table === old) {
      reloadNextFrame();
      return;
    }
    invokeTableNameChange(old, table).then(
      () => setFiles((files) => files.map((f) => (f.table === old ? { ...f, table } : f))),
      () => {},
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
        total={total}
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
      <div ref={containerRef} className="sheet-grid" style={{ width: '100vw', height: 'calc(100vh - (32px + 20px + 48px))' }} />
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
    </div>
  );
}
