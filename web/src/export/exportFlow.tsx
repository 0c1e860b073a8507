// The sheet view's export: from the dialog's options to the save dialog,
// invoke_export and the export notice until the export ends; and the watch
// on one export's end that the quick export shares.
import { useCallback, useState, type ReactNode } from 'react';
import { Toast, ToastContainer } from 'react-bootstrap';
import { EVENT_ERROR, EVENT_FINISH, invokeExport, type WorkerFailure } from '../native/engine';
import { exportArgs, type ExportSource } from './exportOptions';
import { CSV_FILE_FILTER } from '../common/csvFileFilter';
import { documentDir, listen, saveDialog } from '../native/shell';
import { TOAST_Z_INDEX } from '../app/constants';
import type { ExportOptions } from '../native/engineTypes';

export type { ExportSource };

export interface ExportWatch {
  // null after "emit-finish", the error's text after an "emit-error" for the path.
  ended: Promise<string | null>;
  // Whether the end has come (known at once, before `ended` settles).
  over: () => boolean;
  stop: () => void;
}

// Watches for the end of an export to path, from before invoke_export is
// called, so that an end that comes before its answer is not missed.
// "emit-finish" names no file: any export's finish counts.
export async function watchExport(path: string): Promise<ExportWatch> {
  let over = false;
  let settle: (failure: string | null) => void = () => {};
  const ended = new Promise<string | null>((resolve) => (settle = resolve));
  const stops: (() => Promise<void>)[] = [];
  const stop = () => stops.forEach((s) => void s().catch(() => {}));
  const end = (failure: string | null) => {
    if (over) return;
    over = true;
    settle(failure);
    stop();
  };
  stops.push(await listen(EVENT_FINISH, () => end(null)));
  try {
    stops.push(await listen<WorkerFailure>(EVENT_ERROR, (e) => e.payload.path === path && end(e.payload.message)));
  } catch (e) {
    stop();
    throw e;
  }
  return { ended, over: () => over, stop };
}

export interface ExportFlow {
  // Runs the whole flow for the options the dialog answered.
  run: (options: ExportOptions, source: ExportSource) => void;
  // The export notice, to be placed in the view.
  notice: ReactNode;
}

export function useExportFlow(): ExportFlow {
  const [shown, setShown] = useState(false);

  const run = useCallback((options: ExportOptions, source: ExportSource) => {
    void (async () => {
      try {
        const folder = await documentDir();
        const filename = await saveDialog({ defaultPath: folder, filters: [CSV_FILE_FILTER] });
        if (!filename) return;
        const watch = await watchExport(filename);
        try {
          await invokeExport(exportArgs(filename, options, source));
        } catch (e) {
          watch.stop();
          throw e;
        }
        if (!watch.over()) setShown(true);
        // A failure's text is shown by the window's failure notices.
        await watch.ended;
        setShown(false);
      } catch (e) {
        console.error('エクスポートエラー:', e);
      }
    })();
  }, []);

  const notice = shown && (
    <ToastContainer position="bottom-end" containerPosition="fixed" className="p-3" style={{ zIndex: TOAST_Z_INDEX }}>
      <Toast onClose={() => setShown(false)} className="export-notice">
        <Toast.Header>
          <small className="me-auto">処理中...</small>
        </Toast.Header>
        <Toast.Body>
          <span className="spinner me-2" />
          エクスポート中です...
        </Toast.Body>
      </Toast>
    </ToastContainer>
  );

  return { run, notice };
}
