// The main screen's list of open sheets and its active sheet, changed only
// by functions of the latest value.
import type { FileEntry } from '../native/engineTypes';

// A sheet whose loading ended ("emit-open", or "emit-error" with its text)
// before the answer that named it.
export interface EarlyEnd {
  table: string;
  error?: string;
}

export interface OpenSheets {
  files: FileEntry[];
  active: string;
  early: EarlyEnd[];
}

// The list with its active sheet: when the active table names no entry, the
// first entry becomes active; an empty list has no active sheet.
export function withActiveSheet(sheets: OpenSheets, files: FileEntry[], active: string): OpenSheets {
  if (files.length === 0) return { ...sheets, files, active: '' };
  if (files.some((f) => f.table === active)) return { ...sheets, files, active };
  return { ...sheets, files, active: files[0].table };
}

// The entry, replaced by a loaded record (with the failure's text, if any).
const ended = (f: FileEntry, error?: string): FileEntry =>
  error === undefined ? { ...f, status: 'loaded' } : { ...f, status: 'loaded', error };

// A new list of files: a loading entry whose end came early gets it, then
// the active sheet is settled.
export function withFiles(sheets: OpenSheets, files: FileEntry[], active: string = sheets.active): OpenSheets {
  if (sheets.early.length === 0) return withActiveSheet(sheets, files, active);
  const endOf = (f: FileEntry) => (f.status === 'loading' ? sheets.early.find((e) => e.table === f.table) : undefined);
  const settled = files.map((f) => {
    const end = endOf(f);
    return end ? ended(f, end.error) : f;
  });
  const early = sheets.early.filter((e) => !files.some((f) => f.table === e.table));
  return withActiveSheet({ ...sheets, early }, settled, active);
}

// The sheets with an opened or created sheet appended, loading unless its
// end came first; it becomes active when no sheet is.
export function addOpened(sheets: OpenSheets, table: string, name: string, path: string): OpenSheets {
  const entry: FileEntry = { table, name, path, status: 'loading' };
  return withFiles(sheets, [...sheets.files, entry]);
}

// The sheets after the loading of table ended: that entry replaced by a
// loaded record, with the error text when its worker failed. The shell may
// hand the page a quick worker's event before the answer that names its
// table, so an unknown table is kept for that answer.
function loadingEnded(sheets: OpenSheets, table: string, error?: string): OpenSheets {
  if (!sheets.files.some((f) => f.table === table)) return { ...sheets, early: [...sheets.early, { table, error }] };
  return { ...sheets, files: sheets.files.map((f) => (f.table === table ? ended(f, error) : f)) };
}

// "emit-open" named table.
export const sheetLoaded = (sheets: OpenSheets, table: string): OpenSheets => loadingEnded(sheets, table);

// "emit-error" named table: its import or creation failed with message.
export const sheetFailed = (sheets: OpenSheets, table: string, message: string): OpenSheets =>
  loadingEnded(sheets, table, message);
