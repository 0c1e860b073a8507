// Notices of workers that failed: one per sheet whose import or creation
// ended on an error, one per export that failed, each with the error's
// text, until the user closes it (a sheet's also when the sheet goes).
import { useRef, useState } from 'react';
import { Toast } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faTriangleExclamation } from '@fortawesome/free-solid-svg-icons';
import { EVENT_ERROR, type WorkerFailure } from '../native/engine';
import { baseName } from '../mainScreen/names';
import { useShellEvent } from '../common/useShellEvent';
import type { FileEntry } from '../native/engineTypes';

interface Failure {
  key: string;
  title: string;
  name: string;
  message: string;
}

// Toasts for the stack in the window's lower right corner.
export default function FailureToasts({ files }: { files: FileEntry[] }) {
  const [closed, setClosed] = useState<string[]>([]);
  const [exports, setExports] = useState<Failure[]>([]);

  const count = useRef(0);
  useShellEvent<WorkerFailure>(
    EVENT_ERROR,
    (e) => {
      const { path, message } = e.payload;
      if (path === undefined) return;
      count.current += 1;
      const key = `export-${count.current}`;
      setExports((list) => [...list, { key, title: 'エクスポートエラー', name: baseName(path), message }]);
    },
    (e) => console.error('イベント登録エラー:', e),
  );

  const sheets: Failure[] = files
    .filter((f) => f.error !== undefined)
    .map((f) => ({
      key: `sheet-${f.table}`,
      title: f.path === '' ? 'シート作成エラー' : '読み込みエラー',
      name: f.name,
      message: f.error ?? '',
    }));
  return (
    <>
      {[...sheets, ...exports]
        .filter((f) => !closed.includes(f.key))
        .map((f) => (
          <Toast key={f.key} className="mb-2 failure-notice" onClose={() => setClosed((list) => [...list, f.key])}>
            <Toast.Header>
              <FontAwesomeIcon icon={faTriangleExclamation} className="text-danger me-2" />
              <small className="me-auto">{f.title}</small>
            </Toast.Header>
            <Toast.Body>
              <div className="fw-semibold">{f.name}</div>
              <div className="failure-message text-danger small">{f.message}</div>
            </Toast.Body>
          </Toast>
        ))}
    </>
  );
}
