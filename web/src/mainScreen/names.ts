// Display names of sheets: the last segment of a path, a name shortened for
// its tab, the name of a created sheet and the file name a quick export proposes.
import { TAB_NAME_MAX_LENGTH } from '../app/constants';

// The last segment of a path, "/" and "\" both counting as separators.
export function baseName(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/');
  return parts[parts.length - 1];
}

// The name itself when it fits in max UTF-16 code units; else the start of
// its stem, "..." and its extension (from the last dot), max units in all
// when the extension leaves room for any of the stem.
export function shortName(name: string, max: number = TAB_NAME_MAX_LENGTH): string {
  if (name.length <= max) return name;
  const dot = name.lastIndexOf('.');
  const extension = dot >= 0 ? name.slice(dot) : '';
  const stem = dot >= 0 ? name.slice(0, dot) : name;
  const keep = max - extension.length - 3;
  return keep > 0 ? `${stem.slice(0, keep)}...${extension}` : `...${extension}`;
}

// The display name of an empty sheet of c columns and r records.
export function newSheetName(columns: number, records: number): string {
  return `新しいシート (${columns}列×${records}行)`;
}

// The file name a quick export proposes for a sheet (".csv" compared case-sensitively).
export function exportFileName(name: string): string {
  return name.endsWith('.csv') ? name : `${name}.csv`;
}
