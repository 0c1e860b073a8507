// The main screen's list of open sheets and its active sheet, changed only
// by functions of the latest value.
import type { FileEntry } from './types';

export interface OpenSheets {
  files: FileEntry[];
  active: string;
}

// The list with its active sheet: when the active table names no entry, the
// first entry becomes active; an empty list has no active sheet.
export function withActiveSheet(files: FileEntry[], active: string): OpenSheets {
  if (files.length === 0) return { files, active: '' };
  if (files.some((f) => f.table === active)) return { files, active };
  return { files, active: files[0].table };
}

// An opened file's new entry, still loading.
export function openedEntry(table: string, name: string, path: string): FileEntry {
  return { table, name, path, status: 'loading', columns: [] };
}

// The list after "emit-open" named table: that entry replaced by a loaded
// record; the same list when no entry has the table.
export function markLoaded(files: FileEntry[], table: string): FileEntry[] {
  if (!files.some((f) => f.table === table)) return files;
  return files.map((f) => (f.table === table ? { ...f, status: 'loaded' } : f));
}
