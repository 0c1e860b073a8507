// The sheet screen: the active sheet's view, the tab strip above the status
// bar (add button, sheet menu, one tab per sheet), the new-sheet dialog and
// the loading notices. Removes and creates sheets, exports the active sheet
// on Ctrl+S, and holds the state the sheet views share with the status bar.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button, Dropdown, Nav, OverlayTrigger, Tab, Tooltip } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faBars, faCheck, faPlus, faXmark } from '@fortawesome/free-solid-svg-icons';
import LoadingToasts from './LoadingToasts';
import { useMenuTip } from '../common/menuTip';
import NewSheetDialog from './NewSheetDialog';
import CloseSheetDialog from './CloseSheetDialog';
import { applySheetEdits } from '../sheetView/edits/sheetEdits';
import { discard, pendingCount } from '../sheetView/edits/editModel';
import StatusBar from '../statusBar/StatusBar';
import { invokeCreateSheet, invokeExport, invokeInfo, invokeQueryConsole, invokeRemove, invokeUpdate } from '../native/engine';
import { watchExport, type ExportWatch } from '../export/exportFlow';
import { quickExportArgs } from '../export/exportOptions';
import { exportFileName, newSheetName, shortName } from '../mainScreen/names';
import { documentDir, saveDialog } from '../native/shell';
import { useShownViewStatus } from '../statusBar/selectionStatus';
import { useSheetsState } from '../mainScreen/sheetsState';
import type { FileEntry, SheetStatus } from '../native/engineTypes';
import { useLatest } from '../common/useLatest';
import { laterComponent } from '../common/laterModule';
import { CSV_FILE_FILTER } from '../common/csvFileFilter';

// The grid library is most of the page's script and the landing page does not
// need it: the sheet view comes in a script of its own, asked for as soon as
// a file is being opened.
export const sheetViewScript = laterComponent(() => import('../sheetView/SheetView'));
const SheetView = sheetViewScript.Component;

export interface SheetTabsProps {
  files: FileEntry[];
  setFiles: (update: (files: FileEntry[]) => FileEntry[]) => void;
  active: string;
  setActive: (table: string) => void;
}

const WHEEL_SCROLL_FACTOR = 2;

// Exports every row and data column of the sheet as UTF-8 with a byte order
// mark, CR LF and every value quoted, to a file the user picks.
async function quickExport(entry: FileEntry): Promise<void> {
  let columns: string[];
  try {
    columns = (await invokeInfo(entry.table)).columns; // the data columns alone
  } catch (e) {
    console.error('カラム情報取得エラー:', e);
    return;
  }
  let folder: string;
  try {
    folder = await documentDir();
  } catch (e) {
    console.error('ディレクトリ取得エラー:', e);
    return;
  }
  let path: string | null;
  try {
    path = await saveDialog({
      defaultPath: `${folder}/${exportFileName(entry.name)}`,
      filters: [CSV_FILE_FILTER],
    });
  } catch (e) {
    console.error('ファイルダイアログエラー:', e);
    return;
  }
  if (!path) return;
  let watch: ExportWatch;
  try {
    watch = await watchExport(path);
  } catch (e) {
    console.error('CSV保存エラー:', e);
    return;
  }
  try {
    await invokeExport(quickExportArgs(path, entry.table, columns));
  } catch (e) {
    watch.stop();
    console.error('CSV保存エラー:', e);
    return;
  }
  // Written only once the file is: a failure's text is shown by the window's failure notices.
  const failure = await watch.ended;
  if (failure === null) console.log('CSV保存完了:', path);
  else console.error('CSV保存エラー:', failure);
}

export default function SheetTabs({ files, setFiles, active, setActive }: SheetTabsProps) {
  // The mode outlives the sheet screen: the engine keeps it between sheets.
  const shared = useSheetsState();
  const [status, setStatusState] = useState<SheetStatus>(() => ({ isInFileBase: shared.isInFileBase, selected: [] }));
  const [showNewSheet, setShowNewSheet] = useState(false);
  const menuTip = useMenuTip();
  const latest = useLatest({ files, active });

  const setStatus = useCallback((update: (s: SheetStatus) => SheetStatus) => setStatusState(update), []);
  const viewStatus = useShownViewStatus(active, setStatus);
  useEffect(() => shared.keepMode(status.isInFileBase), [shared, status.isInFileBase]);

  const removeSheet = useCallback(
    (table: string) => {
      invokeRemove(table).then(
        () => setFiles((list) => list.filter((f) => f.table !== table)),
        () => {},
      );
    },
    [setFiles],
  );

  // A sheet with edits not yet applied is closed only once the user chose
  // what becomes of them.
  const [closing, setClosing] = useState<{ table: string; error: string | null } | null>(null);
  const closeSheet = useCallback(
    (table: string) => {
      if (shared.editsOf(table).pending) setClosing({ table, error: null });
      else removeSheet(table);
    },
    [shared, removeSheet],
  );
  const applyAndClose = async (table: string) => {
    const outcome = await applySheetEdits(shared.editsOf(table), table, { query: invokeQueryConsole, update: invokeUpdate });
    if (outcome.ok) {
      setClosing(null);
      removeSheet(table);
    } else {
      setClosing({ table, error: outcome.message });
    }
  };
  const discardAndClose = (table: string) => {
    shared.editsOf(table).update(discard);
    setClosing(null);
    removeSheet(table);
  };
  const closingFile = closing ? files.find((f) => f.table === closing.table) : undefined;

  const createSheet = useCallback(
    (columns: number, records: number) => {
      invokeCreateSheet(columns, records).then(
        (table) =>
          setFiles((list) => [
            ...list,
            // Loading until its rows are all there ("emit-open") or it failed ("emit-error").
            { table, name: newSheetName(columns, records), path: '', status: 'loading' },
          ]),
        (e) => console.error('新しいシート作成エラー:', e),
      );
    },
    [setFiles],
  );

  // A sheet left behind by its tab keeps its page and edits only while it is open.
  useEffect(() => shared.forgetClosed(files.map((f) => f.table)), [shared, files]);

  // Ctrl+S anywhere in the window: the quick export of the active sheet.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.code !== 'KeyS') return;
      e.preventDefault();
      const { files: list, active: table } = latest.current;
      const entry = list.find((f) => f.table === table);
      if (entry) void quickExport(entry);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [latest]);

  // The wheel scrolls the tab list sideways; the page does not scroll.
  const tabList = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = tabList.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      el.scrollLeft += e.deltaY * WHEEL_SCROLL_FACTOR;
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  return (
    <Tab.Container activeKey={active} onSelect={(key) => key && setActive(key)}>
      <Tab.Content className="sheet-tab-content-area">
        {files.map((file) => (
          <Tab.Pane key={`tab-${file.table}`} eventKey={file.table} mountOnEnter unmountOnExit>
            <SheetView file={file} setFiles={setFiles} status={status} setStatus={viewStatus(file.table)} />
          </Tab.Pane>
        ))}
      </Tab.Content>

      <div className="sheet-tab-nav-wrapper">
        <div className="sheet-tab-controls">
          <OverlayTrigger placement="top" overlay={<Tooltip id="tooltip-add-sheet">新しいシートを追加</Tooltip>}>
            <Button variant="link" size="sm" className="me-1 sheet-add-button" onClick={() => setShowNewSheet(true)}>
              <FontAwesomeIcon icon={faPlus} />
            </Button>
          </OverlayTrigger>
          <Dropdown drop="up" className="sheet-menu" {...menuTip.dropdown}>
            <OverlayTrigger placement="top" overlay={<Tooltip id="tooltip-add-sheet">シート切り替え</Tooltip>} {...menuTip.trigger}>
              <Dropdown.Toggle variant="link" className="ps-0">
                <FontAwesomeIcon icon={faBars} />
              </Dropdown.Toggle>
            </OverlayTrigger>
            <Dropdown.Menu style={{ background: '#FFFFFF', color: '#212529', fontSize: '14px' }}>
              {files.map((file) => (
                <Dropdown.Item
                  key={file.table}
                  active={file.table === active}
                  onClick={() => setActive(file.table)}
                >
                  {file.name}
                  {file.table === active && <FontAwesomeIcon icon={faCheck} className="ms-1" />}
                </Dropdown.Item>
              ))}
            </Dropdown.Menu>
          </Dropdown>
        </div>
        <div className="sheet-tab-nav" ref={tabList}>
          <Nav variant="tabs">
            {files.map((file, i) => (
              <Nav.Item key={file.table}>
                <Nav.Link eventKey={file.table} data-table={file.table}>
                  <OverlayTrigger
                    placement="top"
                    overlay={<Tooltip id={`tooltip-add-file-${i + 1}`}>{file.name}</Tooltip>}
                  >
                    <span className="sheet-tab-name">
                      {file.status === 'loading' && <span className="spinner me-1" />}
                      {shortName(file.name)}
                      <FontAwesomeIcon
                        icon={faXmark}
                        className="ms-1 sheet-tab-close"
                        onClick={(e) => {
                          e.preventDefault();
                          e.stopPropagation();
                          closeSheet(file.table);
                        }}
                      />
                    </span>
                  </OverlayTrigger>
                  {file.table === active && <div className="sheet-tab-active-bar" />}
                </Nav.Link>
              </Nav.Item>
            ))}
          </Nav>
        </div>
      </div>

      <StatusBar status={status} setStatus={setStatus} files={files} />
      <CloseSheetDialog
        name={closingFile ? closingFile.name : null}
        pending={closingFile ? pendingCount(shared.editsOf(closingFile.table).state) : 0}
        error={closing?.error ?? null}
        onApply={() => closingFile && void applyAndClose(closingFile.table)}
        onDiscard={() => closingFile && discardAndClose(closingFile.table)}
        onBack={() => setClosing(null)}
      />
      <NewSheetDialog show={showNewSheet} onHide={() => setShowNewSheet(false)} onCreateSheet={createSheet} />
      <LoadingToasts files={files} />
    </Tab.Container>
  );
}
