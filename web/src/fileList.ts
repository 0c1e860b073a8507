// The main screen's list of open sheets and its active sheet, changed only
// by functions of the latest value.
import type { FileEntry } from './types';

export interface OpenSheets {
  files: FileEntry[];
  active: string;
  // Tables whose "emit-open" came before the answer that named them.
  early: string[];
}

// The list with its active sheet: when the active table names no entry, the
// first entry becomes active; an empty list has no active sheet.
export function withActiveSheet(sheets: OpenSheets, files: FileEntry[], active: string): OpenSheets {
  if (files.length === 0) return { ...sheets, files, active: '' };
  if (files.some((f) => f.table === active)) return { ...sheets, files, active };
  return { ...sheets, files, active: files[0].table };
}

// The sheets with an opened file appended, loading unless its "emit-open"
// came first; it becomes active when no sheet is.
export function addOpened(sheets: OpenSheets, table: string, name: string, path: string): OpenSheets {
  const done = sheets.early.includes(table);
  const entry: FileEntry = { table, name, path, status: done ? 'loaded' : 'loading', columns: [] };
  const next = done ? { ...sheets, early: sheets.early.filter((t) => t !== table) } : sheets;
  return withActiveSheet(next, [...sheets.files, entry], sheets.active);
}

// The sheets after "emit-open" named table: that entry replaced by a loaded
// record. The shell may hand the page a quick import's event before the
// answer that names its table, so an unknown table is kept for that answer.
export function sheetLoaded(sheets: OpenSheets, table: string): OpenSheets {
  if (!sheets.files.some((f) => f.table === table)) return { ...sheets, early: [...sheets.early, table] };
  const files = sheets.files.map((f) => (f.table === table ? { ...f, status: 'loaded' as const } : f));
  return { ...sheets, files };
}
