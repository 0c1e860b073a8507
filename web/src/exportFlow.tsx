// The sheet view's export: from the dialog's options to the save dialog,
// invoke_export and the export notice until "emit-finish".
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Toast, ToastContainer } from 'react-bootstrap';
import { EVENT_FINISH, invokeExport } from './engine';
import { CSV_FILE_FILTER, exportArgs, type ExportSource } from './exportOptions';
import { documentDir, listen, saveDialog } from './shell';
import { TOAST_Z_INDEX } from './constants';
import type { ExportOptions } from './types';

export type { ExportSource };

export interface ExportFlow {
  // Runs the whole flow for the options the dialog answered.
  run: (options: ExportOptions, source: ExportSource) => void;
  // The export notice, to be placed in the view.
  notice: ReactNode;
}

export function useExportFlow(): ExportFlow {
  const [shown, setShown] = useState(false);
  // Counts "emit-finish": a finish that arrives before invoke_export has
  // answered must not leave the notice up.
  const finishes = useRef(0);
  const listening = useRef<Promise<unknown>>(Promise.resolve());

  useEffect(() => {
    let gone = false;
    let unlisten: (() => Promise<void>) | null = null;
    listening.current = listen(EVENT_FINISH, () => {
      finishes.current += 1;
      setShown(false);
    }).then(
      (fn) => {
        if (gone) void fn();
        else unlisten = fn;
      },
      (e) => console.error('イベント登録エラー:', e),
    );
    return () => {
      gone = true;
      if (unlisten) void unlisten();
    };
  }, []);

  const run = useCallback((options: ExportOptions, source: ExportSource) => {
    void (async () => {
      try {
        const folder = await documentDir();
        const filename = await saveDialog({ defaultPath: folder, filters: [CSV_FILE_FILTER] });
        if (!filename) return;
        await listening.current;
        const seen = finishes.current;
        await invokeExport(exportArgs(filename, options, source));
        if (finishes.current === seen) setShown(true);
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
