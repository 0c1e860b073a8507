// Records the page shares between its views, as the engine and the views
// know them. Engine records mirror the engine's JSON members one to one.

// One open sheet as the page knows it. Replaced, never changed in place.
export interface FileEntry {
  table: string;
  name: string;
  path: string;
  status: 'loading' | 'loaded';
  // Why its import or creation ended early; the rows stored so far stay.
  error?: string;
}

// State the sheet views share with the status bar.
export interface SheetStatus {
  isInFileBase: boolean;
  selected: unknown[];
}

export type SortOrder = 'asc' | 'desc';
export type SortType = 'string' | 'real' | 'date';

export interface SortSetting {
  sortOrder: SortOrder;
  sortType: SortType;
}

export type FilterOperator = '=' | '<>' | 'LIKE' | '>' | '<';
export type CompareType = 'real' | 'string';

export interface FilterCondition {
  operator: FilterOperator;
  value: string;
  compareType?: CompareType;
}

// One column of a sheet as the sheet view shows it.
export interface ColumnSetting {
  origin: string;
  name: string;
  index: number;
  enable: boolean;
  width?: number;
  sorting?: SortSetting;
  filters?: FilterCondition[];
}

// The export dialog's answer.
export interface ExportOptions {
  encoding: 'UTF-8' | 'Shift-JIS' | 'EUC-JP';
  bom: boolean;
  quoteAll: boolean;
  lineEnding: string;
  all: boolean;
}

// Engine records.
export interface Filter {
  column: string;
  operator: string;
  value: string;
}

export interface SheetInfoResult {
  total: number;
  columns: string[];
}

export interface SheetSelectResult {
  total: number;
  data: string[][];
  ids: number[];
  ordinals: number[];
  matched: number; // live rows that pass the filters; total without filters
}
