// The engine's twelve commands, one typed function each. No component spells a
// command name or builds its arguments by hand. A rejection carries the
// engine's error text as a plain string.
import { invoke } from './shell';
import type { Filter, SheetInfoResult, SheetSelectResult } from './engineTypes';

// The paths named on the command line; rejects when there are none.
export const invokeInit = (): Promise<string[]> => invoke('invoke_init');

// Starts importing a CSV file; answers the new sheet's table name at once.
export const invokeOpen = (file: string): Promise<string> => invoke('invoke_open', { file });

// Starts creating an empty sheet; answers the new sheet's table name at once.
export const invokeCreateSheet = (column: number, record: number): Promise<string> =>
  invoke('invoke_create_sheet', { column, record });

export const invokeInfo = (table: string): Promise<SheetInfoResult> => invoke('invoke_info', { table });

export interface SelectArgs {
  table: string;
  columns: string[];
  offset: number;
  limit: number;
  order: Record<string, string>;
  filters: Filter[];
}
export const invokeSelect = (args: SelectArgs): Promise<SheetSelectResult> =>
  invoke('invoke_select', { ...args });

// Runs the statements in order; stops at the first that fails.
export const invokeUpdate = (table: string, list: string[]): Promise<null> =>
  invoke('invoke_update', { table, list });

export const invokeRemove = (table: string): Promise<null> => invoke('invoke_remove', { table });

export interface ExportArgs {
  filename: string;
  table: string;
  columns: string[];
  limit: number;
  offset: number;
  encoding: string;
  lineEnding: string;
  quoteAll: boolean;
  bom: boolean;
  all: boolean;
}
// Starts writing a CSV file; "emit-finish" tells when it is written.
export const invokeExport = (args: ExportArgs): Promise<null> => invoke('invoke_export', { ...args });

export const invokeToFileBase = (file: string): Promise<null> => invoke('invoke_to_file_base', { file });
export const invokeToMemoryBase = (): Promise<null> => invoke('invoke_to_memory_base');

export const invokeTableNameChange = (oldName: string, newName: string): Promise<null> =>
  invoke('invoke_table_name_change', { old: oldName, new: newName });

// One statement's result rows, every value as text.
export const invokeQueryConsole = (query: string): Promise<string[][]> => invoke('invoke_query_console', { query });

// Events the engine sends.
export const EVENT_OPEN = 'emit-open';
export const EVENT_FIRST = 'emit-first';
export const EVENT_FINISH = 'emit-finish';
// A worker that failed: an import or a sheet creation names its table, an
// export its file.
export const EVENT_ERROR = 'emit-error';
export interface WorkerFailure {
  table?: string;
  path?: string;
  message: string;
}
