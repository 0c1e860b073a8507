// Sort and filter dialog of one column (placeholder until built).
import { Modal } from 'react-bootstrap';
import type { ColumnSetting, FilterCondition, SortOrder, SortType } from './types';

export type DialogOrder = 'none' | SortOrder;

export interface SortFilterDialogProps {
  isShow: boolean;
  column: ColumnSetting | null;
  onApply: (order: DialogOrder, type: SortType, conditions: FilterCondition[]) => void;
  onClose: () => void;
}

export default function SortFilterDialog({ isShow, onClose }: SortFilterDialogProps) {
  return <Modal show={isShow} onHide={onClose} centered size="lg" backdrop="static" />;
}
