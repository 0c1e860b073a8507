// Notices in the window's lower right corner, one per sheet still loading,
// until it is loaded, removed or its notice closed; below them the notices
// of workers that failed.
import { useState } from 'react';
import { Toast, ToastContainer } from 'react-bootstrap';
import { TOAST_Z_INDEX } from '../app/constants';
import FailureToasts from './FailureToasts';
import type { FileEntry } from '../native/engineTypes';

export default function LoadingToasts({ files }: { files: FileEntry[] }) {
  const [closedToasts, setClosedToasts] = useState<string[]>([]);
  const shown = files.filter((f) => f.status === 'loading' && !closedToasts.includes(f.table));
  return (
    <ToastContainer
      position="bottom-end"
      containerPosition="fixed"
      className="loading-toasts p-2 pb-3"
      style={{ zIndex: TOAST_Z_INDEX }}
    >
      {shown.map((f) => (
        <Toast key={f.table} className="mb-2" onClose={() => setClosedToasts((closed) => [...closed, f.table])}>
          <Toast.Header>
            <small className="me-auto">読み込み中...</small>
          </Toast.Header>
          <Toast.Body className="d-flex align-items-center">
            <span className="spinner me-2" />
            {f.name}
          </Toast.Body>
        </Toast>
      ))}
      <FailureToasts files={files} />
    </ToastContainer>
  );
}
