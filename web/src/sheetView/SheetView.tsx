// One sheet's paged grid: a toolbar, and below it a Handsontable grid holding
// one page of the sheet's rows, with the sheet's pending edits. The grid, the
// page and the following of an import are hooks of their own (useSheetGrid,
// useSheetPage, useImportFollow); the view ties them to its settings, edits,
// dialogs and lifetime.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import type Handsontable from 'handsontable';
import type { ColumnSetting, FileEntry, FilterCondition, SheetStatus, SortType } from '../native/engineTypes';
import {
  CONSOLE_ROUTE,
  CONSOLE_WINDOW_HEIGHT,
  CONSOLE_WINDOW_LABEL,
  CONSOLE_WINDOW_WIDTH,
  APP_TITLE_PREFIX,
} from '../app/constants';
import { invokeQueryConsole, invokeTableNameChange, invokeUpdate } from '../native/engine';
import { createWebviewWindow, getAllWindows, getVersion, readClipboardText, setWindowFocus } from '../native/shell';
import type { Grid } from './grid';
import { buildFilters, offsetAfterFilters, pagingTotal } from './pageQuery';
import { PendingEdits, type EditContext } from './edits/pendingEdits';
import { useSheetsState } from '../mainScreen/sheetsState';
import EditNotice from './edits/EditNotice';
import { pageSettings, placeView, useSheetGrid } from './useSheetGrid';
import { useSheetPage } from './useSheetPage';
import { useImportFollow } from './useImportFollow';
import { useBusy } from './useBusy';
import SheetToolbar from './SheetToolbar';
import LoadingOverlay from '../common/LoadingOverlay';
import SortFilterDialog, { type DialogOrder } from '../dialogs/SortFilterDialog';
import AdvancedSettingsDialog, { type AdvancedSettingsResult } from '../dialogs/AdvancedSettingsDialog';
import ExportDialog from '../export/ExportDialog';
import { useExportFlow } from '../export/exportFlow';
import { applySortFilter } from '../dialogs/sortFilterRules';
import { useLatest } from '../common/useLatest';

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

export default function SheetView({ file, setFiles, setStatus }: SheetViewProps) {
  // What the sheet left behind when its tab was last left.
  const shared = useSheetsState();
  const [memory] = useState(() => shared.memories.get(file.table));
  const [settings, setSettingsState] = useState<ColumnSetting[]>(() => shared.columnSettings.get(file.table) ?? []);
  const [notice, setNotice] = useState<string | null>(null);
  const [sortFilter, setSortFilter] = useState<{ isShow: boolean; column: ColumnSetting | null }>({ isShow: false, column: null });
  const [exportShow, setExportShow] = useState(false);
  const [advancedShow, setAdvancedShow] = useState(false);
  const [, editsChanged] = useReducer((n: number) => n + 1, 0);
  const exportFlow = useExportFlow();
  const { busy, busyRef, busyWhile } = useBusy();

  const aliveRef = useRef(true);
  const fileRef = useLatest(file);
  const settingsRef = useRef(settings);
  // The columns of the grid that is shown, in the order it shows them: the
  // edits write to these.
  const gridColumnsRef = useRef<ColumnSetting[]>(memory?.page?.shown ?? []);

  // The context's functions read the refs only when the edits call them, after render.
  // eslint-disable-next-line react-hooks/refs
  const [edits] = useState(() => {
    const context: EditContext = {
      table: () => fileRef.current.table,
      columns: () => gridColumnsRef.current.map((s) => s.origin),
      changed: () => editsChanged(),
      notify: (text) => setNotice(text),
    };
    const kept = (memory?.page && memory.edits) || new PendingEdits(context, editEngine);
    kept.bind(context);
    return kept;
  });

  const storeSettings = useCallback(
    (list: ColumnSetting[]) => {
      settingsRef.current = list;
      setSettingsState(list);
      shared.columnSettings.set(fileRef.current.table, list);
    },
    [shared, fileRef],
  );

  const grid = useSheetGrid({
    memory,
    edits,
    gridColumnsRef,
    settingsRef,
    storeSettings,
    openFilter: (setting) => setSortFilter({ isShow: true, column: setting }),
    reportSelection: (values) => setStatus((s) => ({ ...s, selected: values })),
  });
  const { gridRef, selectionRef, buildGrid, leftPage, setSettings } = grid;

  const page = useSheetPage({ memory, fileRef, settingsRef, aliveRef, grid, edits, busyWhile, editsChanged });
  const { pageSize, offset, total, matched, pageRef, setPageSize, setOffset, setTotal, loadPage, reload } = page;

  const { loadInfo, firstPageLater } = useImportFollow({
    file, fileRef, settingsRef, aliveRef, setSettings, setTotal, loadPage, grid, edits,
  });

  // What the sheet leaves behind as the view goes: kept only when no load or
  // apply runs, whose end would find no view.
  const leaveSheet = (table: string) => {
    if (busyRef.current !== 0) return;
    shared.memories.remember(table, { edits, ...pageRef.current, selection: selectionRef.current, page: leftPage() });
  };

  // Creation and removal.
  useEffect(() => {
    aliveRef.current = true;
    const table = fileRef.current.table;
    shared.memories.forget(table);
    const saved = memory?.page ?? null;
    if (saved) {
      // The page as it was left, with its edits and undo history.
      const built = buildGrid(pageSettings(saved.built, saved.shown, saved.data));
      if (built) {
        edits.resume(built, saved.done, saved.undone);
        placeView(built, selectionRef.current, saved.scroll);
      }
      loadInfo();
    } else {
      // The empty grid is built once the first information is handled, so
      // that its build runs during the first page's delay.
      void loadInfo(firstPageLater).then(() => {
        if (!aliveRef.current || gridRef.current) return;
        const empty = buildGrid({});
        if (empty) edits.attach(empty);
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
      leaveSheet(table);
      gridRef.current?.destroy();
      gridRef.current = null;
      if (window.__quorSheetView?.edits === edits) delete window.__quorSheetView;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const reloadNextFrame = () => requestAnimationFrame(reload);

  const onSortFilter = (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => {
    const column = sortFilter.column;
    if (!column) return;
    const next = applySortFilter(settingsRef.current, column.origin, order, type, conditions);
    const at = offsetAfterFilters(pageRef.current.offset, buildFilters(settingsRef.current), buildFilters(next));
    setSettings(next);
    requestAnimationFrame(() => {
      setOffset(at);
      reload();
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
        // The grid is Handsontable's, outside React's state: this render reads
        // it as it is, and every change of its rows renders the view again.
        // eslint-disable-next-line react-hooks/refs
        rows={gridRef.current?.countRows() ?? 0}
        pending={edits.pendingEntries.length > 0}
        setOffset={setOffset}
        setPageSize={setPageSize}
        onReload={reload}
        onApply={applyEdits}
        onAdvanced={() => setAdvancedShow(true)}
        onConsole={() => void openConsole()}
        onExport={() => setExportShow(true)}
      />
      <div ref={grid.containerRef} className="sheet-grid" />
      {busy && <LoadingOverlay />}
      <SortFilterDialog
        isShow={sortFilter.isShow}
        column={sortFilter.column}
        onApply={onSortFilter}
        onClose={() => setSortFilter((s) => ({ ...s, isShow: false }))}
      />
      <AdvancedSettingsDialog
        // As the toolbar's row count, the grid as this render finds it.
        // eslint-disable-next-line react-hooks/refs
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
