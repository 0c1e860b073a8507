// The sheet view's export: from the dialog's options to the save dialog,
// invoke_export and the export notice until "emit-finish"
// (placeholder until built).
import type { ReactNode } from 'react';
import type { ColumnSetting, ExportOptions } from './types';

export interface ExportSource {
  table: string;
  columns: ColumnSetting[];
  pageSize: number;
  offset: number;
}

export interface ExportFlow {
  // Runs the whole flow for the options the dialog answered.
  run: (options: ExportOptions, source: ExportSource) => void;
  // The export notice, to be placed in the view.
  notice: ReactNode;
}

export function useExportFlow(): ExportFlow {
  return { run: () => {}, notice: null };
}
