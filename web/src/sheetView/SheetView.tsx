// One sheet's paged grid: a toolbar, and below it a Handsontable grid holding
// one page of the sheet's rows, with the sheet's pending edits. The grid, the
// page and the following of an import are hooks of their own (useSheetGrid,
// useSheetPage, useImportFollow); the view ties them to its settings, edits,
// dialogs and lifetime.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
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
import { GridEdits, type EditContext } from './edits/gridEdits';
import { applySheetEdits } from './edits/sheetEdits';
import { inTable } from './edits/rowKey';
import { pendingCount } from './edits/editModel';
import { stringLiteral } from '../common/sqlText';
import { useSheetsState } from '../mainScreen/sheetsState';
import EditNotice from './edits/EditNotice';
import { scrollOf, useSheetGrid } from './useSheetGrid';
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
    __quorSheetView?: { grid: () => Grid | null; edits: GridEdits; page: () => { offset: number; pageSize: number; total: number; settings: ColumnSetting[]; table: string }; goTo: (offset: number) => void };
  }
}

const editEngine = {
  query: invokeQueryConsole,
  update: invokeUpdate,
  clipboard: readClipboardText,
};

// The notice of a sheet whose table is no longer in the database.
export const missingTableText = (table: string, error: unknown): string =>
  `シートのテーブル "${table}" がデータベースにありません（SQL で削除または名前変更された可能性があります）。このシートは編集できません: ${String(error)}`;

async function tableExists(table: string): Promise<boolean> {
  const answer = await invokeQueryConsole(`SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ${stringLiteral(table)}`);
  return answer[0]?.[0] !== '0';
}

export default function SheetView({ file, setFiles, setStatus }: SheetViewProps) {
  // What the sheet left behind when its tab was last left, and its edits.
  const shared = useSheetsState();
  const [memory] = useState(() => shared.memories.get(file.table));
  const [sheetEdits] = useState(() => shared.editsOf(file.table));
  const editState = useSyncExternalStore(
    useCallback((listener: () => void) => sheetEdits.subscribe(listener), [sheetEdits]),
    () => sheetEdits.state,
  );
  const [settings, setSettingsState] = useState<ColumnSetting[]>(() => shared.columnSettings.get(file.table) ?? []);
  const [notice, setNotice] = useState<string | null>(null);
  const [sortFilter, setSortFilter] = useState<{ isShow: boolean; column: ColumnSetting | null }>({ isShow: false, column: null });
  const [exportShow, setExportShow] = useState(false);
  const [advancedShow, setAdvancedShow] = useState(false);
  // The engine's text when the sheet's table is no longer in the database.
  const [missing, setMissing] = useState<string | null>(null);
  const missingRef = useRef(false);
  const exportFlow = useExportFlow();
  const { busy, busyRef, busyWhile } = useBusy();

  const aliveRef = useRef(true);
  const fileRef = useLatest(file);
  const settingsRef = useRef(settings);
  const renamedRef = useRef<string | null>(null); // the table's new name, once renamed
  // The columns of the grid that is shown, in the order it shows them: the
  // edits write to these.
  const gridColumnsRef = useRef<ColumnSetting[]>([]);

  // The context's functions read the refs only when the edits call them, after render.
  // eslint-disable-next-line react-hooks/refs
  const [edits] = useState(() => {
    const context: EditContext = {
      table: () => fileRef.current.table,
      columns: () => gridColumnsRef.current.map((s) => s.origin),
      writable: () => busyRef.current === 0 && !missingRef.current,
      notify: (text) => setNotice(text),
    };
    return new GridEdits(sheetEdits, context, editEngine);
  });

  // A failed page or information load of a loaded sheet: when its table is
  // gone, the user is told and the view writes nothing more.
  const loadFailed = useCallback(
    (error: unknown) => {
      if (fileRef.current.status === 'loading' || missingRef.current) return;
      const table = fileRef.current.table;
      tableExists(table).then(
        (exists) => {
          if (exists || !aliveRef.current) return;
          missingRef.current = true;
          setMissing(String(error));
          setNotice(missingTableText(table, error));
        },
        () => {},
      );
    },
    [fileRef],
  );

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
  const { gridRef, selectionRef, buildGrid, setSettings } = grid;
  // A sheet whose table is gone takes no edit.
  useEffect(() => {
    if (missing !== null) gridRef.current?.updateSettings({ readOnly: true });
  }, [missing, gridRef]);

  const page = useSheetPage({ memory, fileRef, settingsRef, aliveRef, grid, edits, busyWhile, loadFailed });
  const { pageSize, offset, total, totalKnown, matched, pageRef, setPageSize, setOffset, goTo, setTotal, loadPage, reload } = page;

  const { loadInfo, firstPageLater } = useImportFollow({
    file, fileRef, settingsRef, aliveRef, setSettings, setTotal, loadPage, grid, loadFailed,
  });

  // What the sheet leaves behind as the view goes (its edits are the sheet's).
  const leaveSheet = (table: string) => {
    shared.memories.set(renamedRef.current ?? table, {
      ...pageRef.current,
      selection: selectionRef.current,
      scroll: scrollOf(gridRef.current),
    });
  };

  // Creation and removal.
  useEffect(() => {
    aliveRef.current = true;
    const table = fileRef.current.table;
    shared.memories.forget(table);
    if (memory && settingsRef.current.length > 0) {
      // The page as it was left; the sheet's edits are laid over it.
      loadInfo();
      loadPage();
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

  // A new order or new filters: the page from its first row.
  const onSortFilter = (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => {
    const column = sortFilter.column;
    if (!column) return;
    const next = applySortFilter(settingsRef.current, column.origin, order, type, conditions);
    const at = offsetAfterFilters(pageRef.current.offset, buildFilters(settingsRef.current), buildFilters(next));
    setSettings(next);
    requestAnimationFrame(() => goTo(at));
  };

  const onAdvanced = ({ table, columns }: AdvancedSettingsResult) => {
    setSettings(columns);
    const old = fileRef.current.table;
    if (table === old) {
      reloadNextFrame();
      return;
    }
    // The sheet keeps its column settings, edits and page under the new name.
    // A rejected name: the page is reloaded, so that it shows the columns applied with it.
    invokeTableNameChange(old, table).then(
      () => {
        renamedRef.current = table;
        shared.renameSheet(old, table);
        setFiles((files) => files.map((f) => (f.table === old ? { ...f, table } : f)));
      },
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

  // Sends the pending edits; the page is loaded again after a success, and a
  // failure is told (the page stays as it is).
  const applyEdits = () => {
    if (!sheetEdits.pending || missingRef.current) return;
    const work = applySheetEdits(sheetEdits, fileRef.current.table, editEngine).then((outcome) => {
      if (!aliveRef.current) return;
      if (outcome.ok) loadPage();
      else setNotice(outcome.message);
    });
    void busyWhile(work);
  };
  const pending = pendingCount(editState);

  return (
    <div className="sheet-view">
      <SheetToolbar
        offset={offset}
        pageSize={pageSize}
        total={pagingTotal(total, matched)}
        totalKnown={totalKnown}
        // The grid's rows as the edits keep them, read as this render finds
        // them: every load and every edit renders the view again.
        rows={edits.rows.filter(inTable).length}
        pending={pending}
        canApply={missing === null}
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
        // The grid as this render finds it.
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
