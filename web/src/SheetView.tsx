// One sheet's paged grid (placeholder until the grid view is built).
import type { FileEntry, SheetStatus } from './types';

export interface SheetViewProps {
  file: FileEntry;
  setFiles: (update: (files: FileEntry[]) => FileEntry[]) => void;
  status: SheetStatus;
  setStatus: (update: (status: SheetStatus) => SheetStatus) => void;
}

export default function SheetView({ file }: SheetViewProps) {
  return <div className="p-3">{file.name}</div>;
}
