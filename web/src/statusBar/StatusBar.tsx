// The bar along the bottom of the sheet screen: the database mode switch on
// the left, the selection's average, count and sum on the right.
import { useMemo, useState } from 'react';
import { Form } from 'react-bootstrap';
import LoadingOverlay from '../common/LoadingOverlay';
import ModeSwitchDialog from './ModeSwitchDialog';
import { invokeToFileBase, invokeToMemoryBase } from '../native/engine';
import { documentDir, saveDialog } from '../native/shell';
import { selectionFigures } from './statusFigures';
import type { FileEntry, SheetStatus } from '../native/engineTypes';

export interface StatusBarProps {
  status: SheetStatus;
  setStatus: (update: (status: SheetStatus) => SheetStatus) => void;
  files: FileEntry[];
}

const DATABASE_FILTERS = [{ name: 'SQLiteファイル', extensions: ['sqlite'] }];

export default function StatusBar({ status, setStatus, files }: StatusBarProps) {
  const [dialogShown, setDialogShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const figures = useMemo(() => selectionFigures(status.selected), [status]);
  const loading = files.some((f) => f.status === 'loading');

  const setMode = (isInFileBase: boolean) => setStatus((s) => ({ ...s, isInFileBase }));

  // Moves the working database into a chosen file, or back into memory.
  const switchMode = async (toFileBase: boolean) => {
    setBusy(true);
    try {
      if (toFileBase) {
        const folder = await documentDir();
        const path = await saveDialog({ defaultPath: folder, filters: DATABASE_FILTERS });
        if (!path) return;
        await invokeToFileBase(path);
        setMode(true);
      } else {
        await invokeToMemoryBase();
        setMode(false);
      }
    } catch {
      // The mode stays as it was; nothing is shown.
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <div className="status-bar">
        <div>
          <Form className="mt-2">
            <Form.Check
              type="switch"
              id="custom-toggle-switch"
              label={status.isInFileBase ? 'ファイルベース' : 'インメモリー'}
              checked={status.isInFileBase}
              disabled={loading}
              onChange={() => setDialogShown(true)}
            />
          </Form>
        </div>
        <div className="status-figures">
          {figures.average !== null && <span className="me-2">平均: {figures.average}</span>}
          {figures.count !== 0 && <span className="me-2">個数: {String(figures.count)}</span>}
          {figures.sum !== null && <span className="me-2">合計: {figures.sum}</span>}
        </div>
      </div>
      <ModeSwitchDialog
        isShow={dialogShown}
        isInFileBase={status.isInFileBase}
        onClose={() => setDialogShown(false)}
        onApply={(toFileBase) => void switchMode(toFileBase)}
      />
      {busy && <LoadingOverlay />}
    </>
  );
}
