// A notice in the lower left corner, above the tab strip, about an edit the
// sheet view did not make as asked.
import { Toast, ToastContainer } from 'react-bootstrap';
import { TOAST_Z_INDEX } from '../../app/constants';

export const EDIT_NOTICE_MS = 8000;
const ABOVE_THE_STRIP = { zIndex: TOAST_Z_INDEX, marginBottom: 'calc(var(--tab-strip-height) + var(--status-bar-height))' };

export default function EditNotice({ text, onClose }: { text: string | null; onClose: () => void }) {
  return (
    <ToastContainer position="bottom-start" containerPosition="fixed" className="p-3" style={ABOVE_THE_STRIP}>
      <Toast show={text !== null} onClose={onClose} autohide delay={EDIT_NOTICE_MS} className="edit-notice">
        <Toast.Header>
          <small className="me-auto text-warning fw-semibold">お知らせ</small>
        </Toast.Header>
        <Toast.Body>{text}</Toast.Body>
      </Toast>
    </ToastContainer>
  );
}
