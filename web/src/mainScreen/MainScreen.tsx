// The main window's screen: window title, theme, the files of the command
// line, of drops and of the open dialog, the list of open sheets with its
// active sheet, the suppressed keys and context menu; the landing page while
// no sheet is open, else the sheet screen.
import { useCallback, useEffect, useLayoutEffect, useState } from 'react';
import { Button, Card, Col, Container, Row } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import {
  faChartBar, faFileExcel, faMagnifyingGlass, faUpload, faWandMagic, type IconDefinition,
} from '@fortawesome/free-solid-svg-icons';
import LoadingOverlay from '../common/LoadingOverlay';
import SheetTabs, { sheetViewScript } from '../sheetTabs/SheetTabs';
import { APP_TITLE_PREFIX } from '../app/constants';
import { EVENT_ERROR, EVENT_OPEN, invokeInit, invokeOpen, type WorkerFailure } from '../native/engine';
import { addOpened, sheetFailed, sheetLoaded, withActiveSheet, withFiles, type OpenSheets } from './fileList';
import { isSuppressedKey } from '../app/keys';
import { baseName } from './names';
import { FILE_DROP_EVENT, getVersion, openDialog, setWindowTitle } from '../native/shell';
import { useShellEventBeforePaint } from '../common/useShellEvent';
import type { FileEntry } from '../native/engineTypes';
import { CSV_FILE_FILTER } from '../common/csvFileFilter';
import { SheetsState, SheetsStateContext } from './sheetsState';

type Theme = 'light' | 'dark';
const DARK_QUERY = '(prefers-color-scheme: dark)';

const OPEN_FILTERS = [
  CSV_FILE_FILTER,
  { name: 'すべてのファイル', extensions: ['*'] },
];

export default function MainScreen() {
  const [theme, setTheme] = useState<Theme | undefined>(undefined);
  const [sheets, setSheets] = useState<OpenSheets>({ files: [], active: '', early: [] });
  const [starting, setStarting] = useState(true);
  const [shared] = useState(() => new SheetsState());

  const setFiles = useCallback((update: (files: FileEntry[]) => FileEntry[]) => {
    setSheets((s) => withFiles(s, update(s.files)));
  }, []);
  const setActive = useCallback((table: string) => {
    setSheets((s) => withActiveSheet(s, s.files, table));
  }, []);

  // Appends the answered sheet; it becomes active when no sheet is.
  const openFile = useCallback(
    (path: string) => {
      void sheetViewScript.load();
      invokeOpen(path).then(
        (table) => setSheets((s) => addOpened(s, table, baseName(path), path)),
        () => {},
      );
    },
    [],
  );

  // Steps 1 to 6 go before the first paint, in this order (layout effects run
  // in the order they are declared), so that their calls are under way while
  // the page draws.
  useLayoutEffect(() => {
    let live = true;

    // 1. Window title.
    getVersion().then((version) => {
      if (live) setWindowTitle(APP_TITLE_PREFIX + version).catch(() => {});
    }, () => {});

    // 2. Theme, following the system preference.
    const media = window.matchMedia(DARK_QUERY);
    // Set here, beside the listener that follows its changes.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setTheme(media.matches ? 'dark' : 'light');
    const onScheme = (e: MediaQueryListEvent) => setTheme(e.matches ? 'dark' : 'light');
    media.addEventListener('change', onScheme);

    return () => {
      live = false;
      media.removeEventListener('change', onScheme);
    };
  }, []);

  // 3. Dropped files, every path as it is.
  useShellEventBeforePaint<{ paths: string[] }>(FILE_DROP_EVENT, (e) => e.payload.paths.forEach(openFile));

  // 4. Files named on the command line; none is no failure.
  useLayoutEffect(() => {
    let live = true;
    invokeInit().then((paths) => {
      if (live) paths.forEach(openFile);
    }, () => {});
    return () => {
      live = false;
    };
  }, [openFile]);

  // 5. A sheet's import is complete.
  useShellEventBeforePaint<string>(EVENT_OPEN, (e) => setSheets((s) => sheetLoaded(s, e.payload)));
  // Or its import or creation failed: its loading ends with the error's text.
  useShellEventBeforePaint<WorkerFailure>(EVENT_ERROR, (e) => {
    const { table, message } = e.payload;
    if (table !== undefined) setSheets((s) => sheetFailed(s, table, message));
  });

  // 6. The web view's own shortcut keys and context menu.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isSuppressedKey(e)) e.preventDefault();
    };
    const onContextMenu = (e: MouseEvent) => e.preventDefault();
    window.addEventListener('keydown', onKey);
    window.addEventListener('contextmenu', onContextMenu);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('contextmenu', onContextMenu);
    };
  }, []);

  // 7. Start-up is under way. The overlay is on the first paint, and only
  // there: it goes at once when the page has been painted, else after the
  // frame that paints it.
  useEffect(() => {
    if (performance.getEntriesByName('first-contentful-paint').length > 0) {
      // The overlay has been painted once, which is all it is for.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setStarting(false);
      return;
    }
    const frame = requestAnimationFrame(() => setStarting(false));
    return () => cancelAnimationFrame(frame);
  }, []);

  const chooseFiles = useCallback(() => {
    openDialog({ multiple: true, filters: OPEN_FILTERS }).then(
      (chosen) => {
        if (chosen === null) return;
        (Array.isArray(chosen) ? chosen : [chosen]).forEach(openFile);
      },
      (e) => console.error('ファイル選択エラー:', e),
    );
  }, [openFile]);

  return (
    <SheetsStateContext.Provider value={shared}>
      {starting && <LoadingOverlay />}
      {sheets.files.length === 0 ? (
        <LandingPage theme={theme ?? 'light'} onOpen={chooseFiles} />
      ) : (
        <SheetTabs files={sheets.files} setFiles={setFiles} active={sheets.active} setActive={setActive} />
      )}
    </SheetsStateContext.Provider>
  );
}

const BACKGROUND: Record<Theme, string> = {
  light: 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)',
  dark: 'linear-gradient(135deg, #1a1a2e 0%, #16213e 50%, #0f3460 100%)',
};

const FEATURES: { icon: IconDefinition; heading: string; text: string }[] = [
  { icon: faMagnifyingGlass, heading: '高速検索', text: '大量のデータからも瞬時に検索' },
  { icon: faWandMagic, heading: '直感的操作', text: 'シンプルで使いやすいインターフェース' },
  { icon: faChartBar, heading: 'データ分析', text: 'SQLクエリでの高度な分析が可能' },
];

function LandingPage({ theme, onOpen }: { theme: Theme; onOpen: () => void }) {
  const dark = theme === 'dark';
  const card = {
    minHeight: 220,
    backdropFilter: 'blur(10px)',
    WebkitBackdropFilter: 'blur(10px)',
    background: dark ? 'rgba(255,255,255,0.1)' : 'rgba(255,255,255,0.95)',
  };
  const headingClass = dark ? 'text-white' : 'text-dark';
  const textClass = dark ? 'text-white-50' : 'text-muted';
  return (
    <div
      className="landing-page w-100 d-flex align-items-center py-3"
      data-bs-theme={theme}
      style={{ minHeight: '100vh', background: BACKGROUND[theme] }}
    >
      <Container fluid>
        <Row className="justify-content-center">
          <Col lg={10} xl={8}>
            <div className="text-center mb-4">
              <FontAwesomeIcon icon={faFileExcel} size="3x" className="text-white mb-3" style={{ opacity: 0.9 }} />
              <h1 className="display-5 fw-bold text-white">CSV Quor</h1>
              <p className="text-white" style={{ opacity: 0.9, fontSize: '1.1rem' }}>
                CSVファイルを簡単に操作できる「現実的CSVエディタ」ツール
              </p>
            </div>
            <Row className="g-4 mb-4">
              <Col sm={6}>
                <Card className="landing-open-card h-100 border-0 shadow-lg" style={card}>
                  <Card.Body className="d-flex flex-column align-items-center justify-content-center text-center">
                    <FontAwesomeIcon icon={faUpload} size="lg" className={dark ? 'text-white mb-3' : 'text-primary mb-3'} />
                    <h6 className={headingClass}>ファイルを選択</h6>
                    <small className={`${textClass} mb-3`}>ボタンをクリックしてCSVファイルを選択</small>
                    <Button variant="outline-primary" size="sm" className="mt-auto" onClick={onOpen}>
                      <FontAwesomeIcon icon={faUpload} className="me-2" />
                      ファイルを開く
                    </Button>
                  </Card.Body>
                </Card>
              </Col>
              <Col sm={6}>
                <Card
                  className="landing-drop-card h-100 shadow-lg"
                  style={{ ...card, border: '2px dashed #6c757d', cursor: 'pointer' }}
                >
                  <Card.Body className="d-flex flex-column align-items-center justify-content-center text-center">
                    <FontAwesomeIcon icon={faFileExcel} size="lg" className={dark ? 'text-white mb-3' : 'text-success mb-3'} />
                    <h6 className={headingClass}>ドラッグ&ドロップ</h6>
                    <small className={`${textClass} mb-3`}>CSVファイルをここにドラッグ&ドロップ</small>
                    <div className="mt-auto" style={{ height: 45 }} />
                  </Card.Body>
                </Card>
              </Col>
            </Row>
            <Row className="text-center text-white">
              {FEATURES.map((f) => (
                <Col sm={4} key={f.heading} className="mb-3">
                  <FontAwesomeIcon icon={f.icon} size="lg" className="mb-2" style={{ opacity: 0.8 }} />
                  <h6 className="text-white">{f.heading}</h6>
                  <p className="text-white-50 mb-0" style={{ fontSize: '0.75rem' }}>{f.text}</p>
                </Col>
              ))}
            </Row>
          </Col>
        </Row>
      </Container>
    </div>
  );
}
