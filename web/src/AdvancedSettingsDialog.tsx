// Advanced settings of a sheet: its table name and its columns' display
// (placeholder until built).
import type Handsontable from 'handsontable';
import { Modal } from 'react-bootstrap';
import type { ColumnSetting, FileEntry } from './types';

export interface AdvancedSettingsResult {
  table: string;
  columns: ColumnSetting[];
}

export interface AdvancedSettingsDialogProps {
  handsontable: Handsontable | null;
  isShow: boolean;
  file: FileEntry;
  columns: ColumnSetting[];
  onClose: () => void;
  onApply: (result: AdvancedSettingsResult) => void;
}

export default function AdvancedSettingsDialog({ isShow, onClose }: AdvancedSettingsDialogProps) {
  return <Modal show={isShow} onHide={onClose} centered size="lg" backdrop="static" />;
}
