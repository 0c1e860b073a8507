// Asked before a sheet with edits not yet applied is closed: apply them and
// close, discard them and close, or go back to the sheet.
import { Button, Modal } from 'react-bootstrap';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { faArrowUp, faTrashCan, faTriangleExclamation } from '@fortawesome/free-solid-svg-icons';
import DialogFrame from '../common/DialogFrame';
import { withSeparators } from '../sheetView/pageQuery';

export interface CloseSheetDialogProps {
  name: string | null; // the sheet asked about; null: the dialog is not shown
  pending: number;
  error: string | null; // why the last apply failed
  onApply: () => void;
  onDiscard: () => void;
  onBack: () => void;
}

export default function CloseSheetDialog({ name, pending, error, onApply, onDiscard, onBack }: CloseSheetDialogProps) {
  return (
    <DialogFrame
      show={name !== null}
      onClose={onBack}
      className="close-sheet-dialog"
      size="normal"
      icon={faTriangleExclamation}
      iconClassName="me-2 text-warning"
      title="未反映の修正があります"
      headerClassName=""
      bodyStyle={{}}
      footer={
        <Modal.Footer>
          <Button variant="outline-secondary" onClick={onBack} className="close-sheet-back">
            戻る
          </Button>
          <Button variant="danger" onClick={onDiscard} className="close-sheet-discard">
            <FontAwesomeIcon icon={faTrashCan} className="me-1" />
            破棄して閉じる
          </Button>
          <Button variant="primary" onClick={onApply} className="close-sheet-apply">
            <FontAwesomeIcon icon={faArrowUp} className="me-1" />
            反映して閉じる
          </Button>
        </Modal.Footer>
      }
    >
      「{name}」には SQLite に反映していない修正が {withSeparators(pending)} 件あります。シートを閉じる前に反映しますか？
      {error && <div className="text-danger mt-2 close-sheet-error">{error}</div>}
    </DialogFrame>
  );
}
