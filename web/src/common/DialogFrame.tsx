// The frame every dialog of the page shares: a centred modal with its titled
// header and close button, its body and a footer (usually a DialogFooter),
// and the card with an icon heading that the dialogs' bodies are built of.
// While the frame is shown it holds the keyboard (dialogKeys): the focus goes
// to its first field, or its first button, Tab stays inside, Escape
// closes it as the close button does, and no key reaches a grid behind it.
import { useLayoutEffect, type CSSProperties, type ElementType, type ReactNode } from 'react';
import { Card, Modal } from 'react-bootstrap';
import type { IconDefinition } from '@fortawesome/fontawesome-svg-core';
import { FontAwesomeIcon } from '@fortawesome/react-fontawesome';
import { dialogControls, holdKeyboard } from './dialogKeys';

const BODY_STYLE: CSSProperties = { background: '#f8f9fa' };
const FIELDS = 'input, select, textarea';

export interface DialogFrameProps {
  show: boolean;
  onClose: () => void;
  className: string;
  icon: IconDefinition;
  iconClassName?: string;
  title: ReactNode;
  titleAs?: ElementType;
  headerClassName?: string;
  size?: 'lg' | 'normal';
  // 'static': a click outside does nothing; true: it closes the dialog.
  backdrop?: 'static' | true;
  bodyStyle?: CSSProperties;
  footer: ReactNode;
  children: ReactNode;
}

// The first field of the dialog, else its first button (the header's close
// button, which keeps a dialog taller than the window scrolled to its top).
function focusFirst(dialog: HTMLElement): void {
  if (document.activeElement !== dialog && dialog.contains(document.activeElement)) return;
  const controls = dialogControls(dialog);
  (controls.find((c) => c.matches(FIELDS)) ?? controls[0])?.focus();
}

export default function DialogFrame(p: DialogFrameProps) {
  // Taken in the commit that shows the dialog, before any further key.
  useLayoutEffect(() => (p.show ? holdKeyboard() : undefined), [p.show]);
  return (
    <Modal
      show={p.show}
      onHide={p.onClose}
      centered
      size={p.size === 'normal' ? undefined : 'lg'}
      backdrop={p.backdrop ?? 'static'}
      className={p.className}
      // The grid behind gets the keys back; the button that opened the
      // dialog would show its tooltip again if it got the focus.
      restoreFocus={false}
      onEntering={focusFirst}
      onEntered={focusFirst}
    >
      <Modal.Header closeButton className={p.headerClassName ?? 'bg-light'}>
        <Modal.Title as={p.titleAs}>
          <FontAwesomeIcon icon={p.icon} className={p.iconClassName ?? 'text-primary me-2'} />
          {p.title}
        </Modal.Title>
      </Modal.Header>
      <Modal.Body style={p.bodyStyle ?? BODY_STYLE}>{p.children}</Modal.Body>
      {p.footer}
    </Modal>
  );
}

export interface DialogCardProps {
  icon: IconDefinition;
  title: ReactNode;
  // The heading as a small muted line instead of a semibold title.
  muted?: boolean;
  // Shown after the title in the heading (a badge, a count).
  aside?: ReactNode;
  className?: string;
  bodyClassName?: string;
  children: ReactNode;
}

export function DialogCard(p: DialogCardProps) {
  return (
    <Card className={p.className ?? 'h-100 border-0 shadow-sm'}>
      <Card.Header className="bg-white border-0 d-flex align-items-center">
        {p.muted ? (
          <h6 className="text-muted small mb-0">
            <FontAwesomeIcon icon={p.icon} className="me-2" />
            {p.title}
          </h6>
        ) : (
          <>
            <FontAwesomeIcon icon={p.icon} className="me-2" />
            <span className="fw-semibold">{p.title}</span>
          </>
        )}
        {p.aside}
      </Card.Header>
      <Card.Body className={p.bodyClassName}>{p.children}</Card.Body>
    </Card>
  );
}
