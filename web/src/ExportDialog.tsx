// CSV export options of a sheet (placeholder until built).
import { Modal } from 'react-bootstrap';
import type { ExportOptions } from './types';

export interface ExportDialogProps {
  isShow: boolean;
  onClose: () => void;
  onExport: (options: ExportOptions) => void;
}

export default function ExportDialog({ isShow, onClose }: ExportDialogProps) {
  return <Modal show={isShow} onHide={onClose} centered size="lg" backdrop="static" />;
}
