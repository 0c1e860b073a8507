// The footer the dialogs share: "キャンセル" and the dialog's action, at the right.
import type { ReactNode } from 'react';
import { Button, Modal } from 'react-bootstrap';
import type { IconDefinition } from '@fortawesome/fontawesome-svg-core';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';

export interface DialogFooterProps {
  className?: string;
  onCancel: () => void;
  cancelVariant?: string;
  variant: string;
  icon: IconDefinition;
  iconClassName?: string;
  buttonClassName?: string;
  disabled?: boolean;
  onAction: () => void;
  children: ReactNode;
}

export default function DialogFooter(p: DialogFooterProps) {
  return (
    <Modal.Footer className={p.className}>
      <Button variant={p.cancelVariant ?? 'outline-secondary'} onClick={p.onCancel}>
        キャンセル
      </Button>
      <Button variant={p.variant} onClick={p.onAction} className={p.buttonClassName} disabled={p.disabled}>
        <FontAwesomeIcon icon={p.icon} className={p.iconClassName ?? 'me-1'} />
        {p.children}
      </Button>
    </Modal.Footer>
  );
}
