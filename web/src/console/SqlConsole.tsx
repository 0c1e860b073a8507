// The SQL console window's page: an SQL editor and, beside it in a row of
// tabs, one tab per answer the engine gave. Everything lives in the page for
// as long as the window is open.
import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { Badge, Button, Card, Dropdown, Tab, Tabs, Toast, ToastContainer } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import {
  faCircleCheck, faCircleExclamation, faClock, faCode, faCopy, faDatabase, faPlay, faTable, faTrash,
} from '@fortawesome/free-solid-svg-icons';
import monaco from './monacoSetup';
import { invokeQueryConsole } from '../native/engine';
import { isSuppressedKey } from '../app/keys';
import { columnCount, isBlank, isRunKey } from './consoleRules';
import { TOAST_Z_INDEX } from '../app/constants';
import LoadingOverlay from '../common/LoadingOverlay';
import { useLatest } from '../common/useLatest';
import { laterComponent } from '../common/laterModule';

// The moment the editor is made, for the start-up timing (a page made ahead
// makes it before its window is shown).
const EDITOR_MADE_MARK = 'quor-editor-made';
// The result grid, with the grid library, is needed once a query has answered:
// it comes in a script of its own, loaded after the editor is on screen.
const resultGridScript = laterComponent(() => import('./QueryResultGrid'));
const QueryResultGrid = resultGridScript.Component;

const EDITOR_TAB = -1;
// Compact tab links and card header, so that the grid and the editor, sized
// from the window height, fit under them.
const TAB_LINK_CLASS = 'py-1 px-2';

// One answer of the engine with its badge counts, taken when it arrived (the
// grid may add rows and columns to its copy later).
interface QueryResult {
  rows: string[][];
  rowCount: number;
  columnCount: number;
}

interface ResultsState {
  results: QueryResult[];
  selected: number; // EDITOR_TAB or the index of a result
  elapsed: number; // whole milliseconds of the last successful run; 0 hides its badge
}

type ResultsAction =
  | { type: 'answer'; rows: string[][]; elapsed: number }
  | { type: 'clear' }
  | { type: 'select'; tab: number };

function resultsReducer(state: ResultsState, action: ResultsAction): ResultsState {
  switch (action.type) {
    case 'answer': {
      // An answer has no header row: every row counts.
      const result = { rows: action.rows, rowCount: action.rows.length, columnCount: columnCount(action.rows) };
      return { results: [...state.results, result], selected: state.results.length, elapsed: action.elapsed };
    }
    case 'clear':
      return { results: [], selected: EDITOR_TAB, elapsed: 0 };
    case 'select':
      return { ...state, selected: action.tab };
  }
}

interface EditorProps {
  initialText: string;
  onChange: (text: string) => void;
  onRun: (text: string) => void;
}

// The Monaco editor, built from the kept text each time its tab is shown.
function SqlEditor({ initialText, onChange, onRun }: EditorProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const handlers = useLatest({ onChange, onRun });

  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const editor = monaco.editor.create(container, {
      value: initialText,
      language: 'sql',
      theme: 'vs',
      minimap: { enabled: false },
      wordWrap: 'on',
      contextmenu: false,
      fontSize: 14,
      lineNumbers: 'on',
      folding: true,
      automaticLayout: true,
    });
    const changes = editor.onDidChangeModelContent(() => handlers.current.onChange(editor.getValue()));
    // An action rather than addCommand: its key binding goes with the editor,
    // where addCommand's outlives it and would pile up as the tab is rebuilt.
    const run = editor.addAction({
      id: 'quor.run-query',
      label: '実行',
      keybindings: [monaco.KeyMod.CtrlCmd | monaco.KeyCode.Enter],
      run: (ed) => handlers.current.onRun(ed.getValue()),
    });
    editor.focus();
    performance.mark(EDITOR_MADE_MARK);
    requestAnimationFrame(() => setTimeout(() => void resultGridScript.load()));
    return () => {
      run.dispose();
      changes.dispose();
      editor.dispose();
    };
    // Built once per showing of the tab; later text comes from the editor itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return <div ref={containerRef} style={{ width: '100%', height: 'calc(100vh - 100px)' }} />;
}

function BlankHint() {
  return (
    <div
      className="position-absolute top-0 start-0 w-100 h-100 d-flex flex-column align-items-center justify-content-center text-muted"
      style={{ pointerEvents: 'none' }}
    >
      <FontAwesomeIcon icon={faCode} size="4x" className="mb-3" style={{ opacity: 0.25 }} />
      <h5 className="text-muted">SQLクエリを入力してください</h5>
      <small>Ctrl+Enter で実行できます</small>
    </div>
  );
}

function ResultCard({ result, index }: { result: QueryResult; index: number }) {
  return (
    <Card className="m-1">
      <Card.Header className="bg-light d-flex align-items-center py-1">
        <FontAwesomeIcon icon={faCircleCheck} className="text-success me-2" />
        <span>クエリ結果 #{index + 1}</span>
        <span className="ms-auto">
          <Badge bg="info" className="me-1">{result.rowCount}行</Badge>
          <Badge bg="secondary">{result.columnCount}列</Badge>
        </span>
      </Card.Header>
      <Card.Body className="p-0">
        <QueryResultGrid data={result.rows} />
      </Card.Body>
    </Card>
  );
}

// The engine's reason for a rejected statement, in the window's lower right
// corner until it is closed or the next run starts.
function ErrorNotice({ text, onClose }: { text: string; onClose: () => void }) {
  return (
    <ToastContainer position="bottom-end" containerPosition="fixed" className="p-3" style={{ zIndex: TOAST_Z_INDEX }}>
      <Toast onClose={onClose} className="console-error">
        <Toast.Header>
          <FontAwesomeIcon icon={faCircleExclamation} className="text-danger me-2" />
          <small className="me-auto">実行エラー</small>
        </Toast.Header>
        <Toast.Body className="console-error-text" style={{ whiteSpace: 'pre-wrap', overflowWrap: 'anywhere', maxHeight: 200, overflowY: 'auto' }}>
          {text}
        </Toast.Body>
      </Toast>
    </ToastContainer>
  );
}

export default function SqlConsole() {
  const [query, setQuery] = useState('');
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [{ results, selected, elapsed }, dispatch] = useReducer(resultsReducer, {
    results: [],
    selected: EDITOR_TAB,
    elapsed: 0,
  });
  const queryRef = useLatest(query);

  const changeQuery = useCallback((text: string) => {
    queryRef.current = text;
    setQuery(text);
  }, [queryRef]);

  // Runs a text; a rejected statement adds no tab and shows the engine's reason.
  const run = useCallback(async (text: string) => {
    if (isBlank(text)) return;
    setRunning(true);
    setError(null);
    const start = performance.now();
    try {
      const rows = await invokeQueryConsole(text);
      dispatch({ type: 'answer', rows, elapsed: Math.floor(performance.now() - start) });
    } catch (e) {
      setError(String(e));
    } finally {
      setRunning(false);
    }
  }, []);

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (isRunKey(e)) {
        e.preventDefault();
        void run(queryRef.current);
        return;
      }
      if (isSuppressedKey(e)) e.preventDefault();
    };
    const onContextMenu = (e: MouseEvent) => e.preventDefault();
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('contextmenu', onContextMenu);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('contextmenu', onContextMenu);
    };
  }, [run, queryRef]);

  const copyQuery = () => {
    navigator.clipboard?.writeText(queryRef.current).catch(() => {});
  };

  const blank = isBlank(query);

  return (
    <div data-bs-theme="light" style={{ background: '#f8f9fa', height: '100vh', overflow: 'hidden' }}>
      <div className="bg-white shadow-sm d-flex align-items-center px-3" style={{ height: 80 }}>
        <FontAwesomeIcon icon={faDatabase} size="2x" className="text-primary me-3" />
        <div>
          <div className="fw-bold h5 mb-0">SQL Console</div>
          <small className="text-muted">データ分析・クエリ実行環境</small>
        </div>
        <div className="ms-auto d-flex align-items-center gap-2">
          {elapsed > 0 && (
            <Badge bg="info">
              <FontAwesomeIcon icon={faClock} className="me-1" />
              {elapsed}ms
            </Badge>
          )}
          {results.length > 0 && (
            <Badge bg="success">
              <FontAwesomeIcon icon={faCircleCheck} className="me-1" />
              {results.length}件の結果
            </Badge>
          )}
          <Dropdown align="end">
            <Dropdown.Toggle size="sm" variant="outline-secondary">
              オプション
            </Dropdown.Toggle>
            <Dropdown.Menu>
              <Dropdown.Item onClick={copyQuery}>
                <FontAwesomeIcon icon={faCopy} className="me-2" />
                クエリをコピー
              </Dropdown.Item>
              <Dropdown.Item onClick={() => dispatch({ type: 'clear' })}>
                <FontAwesomeIcon icon={faTrash} className="me-2" />
                結果をクリア
              </Dropdown.Item>
            </Dropdown.Menu>
          </Dropdown>
          <Button size="sm" variant="success" disabled={running || blank} onClick={() => void run(queryRef.current)}>
            <FontAwesomeIcon icon={faPlay} spin={running} className="me-1" />
            実行
          </Button>
        </div>
      </div>
      <div style={{ height: 'calc(100vh - 80px)' }}>
        <Tabs
          id="sql-editor-tabs"
          variant="pills"
          activeKey={selected}
          onSelect={(key) => key !== null && dispatch({ type: 'select', tab: Number(key) })}
          mountOnEnter
          unmountOnExit
          transition={false}
          className="flex-nowrap px-2"
          style={{ overflowX: 'auto', overflowY: 'hidden', background: '#f8f9fa', borderBottom: '1px solid #dee2e6' }}
        >
          <Tab
            eventKey={EDITOR_TAB}
            tabClassName={TAB_LINK_CLASS}
            title={
              <span className="text-nowrap">
                <FontAwesomeIcon icon={faCode} className="me-1" />
                SQLエディタ
                {!blank && (
                  <Badge bg="primary" className="ms-1">
                    編集中
                  </Badge>
                )}
              </span>
            }
          >
            <div className="position-relative">
              <SqlEditor initialText={query} onChange={changeQuery} onRun={(text) => void run(text)} />
              {blank && <BlankHint />}
            </div>
          </Tab>
          {results.map((result, k) => (
            <Tab
              key={k}
              eventKey={k}
              tabClassName={TAB_LINK_CLASS}
              title={
                <span className="text-nowrap">
                  <FontAwesomeIcon icon={faTable} className="me-1" />
                  結果 #{k + 1}
                  <Badge bg="info" className="ms-1">
                    {result.rowCount}行
                  </Badge>
                </span>
              }
            >
              <ResultCard result={result} index={k} />
            </Tab>
          ))}
        </Tabs>
      </div>
      {error !== null && <ErrorNotice text={error} onClose={() => setError(null)} />}
      {running && <LoadingOverlay />}
    </div>
  );
}
