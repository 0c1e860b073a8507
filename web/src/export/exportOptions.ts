// The export dialog's choices, and the arguments of invoke_export built from
// the dialog's answer and the sheet view's state.
import type { ExportArgs } from '../native/engine';
import type { ColumnSetting, ExportOptions } from '../native/engineTypes';
import type { Choice } from '../common/choice';
import { DEFAULT_PAGE_SIZE } from '../app/constants';

export const ENCODINGS: Choice<ExportOptions['encoding']>[] = [
  { label: 'UTF-8 (推奨)', value: 'UTF-8' },
  { label: 'Shift_JIS', value: 'Shift-JIS' },
  { label: 'EUC-JP', value: 'EUC-JP' },
];

// The values are escape texts (a backslash and a letter), as the engine reads them.
export const LINE_ENDINGS: Choice<string>[] = [
  { label: 'CRLF (\\r\\n) - Windows', value: '\\r\\n' },
  { label: 'LF (\\n) - Unix/Linux', value: '\\n' },
  { label: 'CR (\\r) - Mac Classic', value: '\\r' },
];

// The dialog's switches and selects at start; `bom` is the switch as shown.
export const DEFAULT_EXPORT_CHOICES: ExportOptions = {
  encoding: 'UTF-8',
  bom: true,
  quoteAll: true,
  lineEnding: '\\r\\n',
  all: true,
};

// The dialog's answer: a byte order mark only for UTF-8, whatever the switch shows.
export function exportOptions(choices: ExportOptions): ExportOptions {
  return {
    encoding: choices.encoding,
    bom: choices.encoding === 'UTF-8' && choices.bom,
    quoteAll: choices.quoteAll,
    lineEnding: choices.lineEnding,
    all: choices.all,
  };
}

// What the sheet view exports from: its table, its column settings in list
// order, and its page (pageSize 0 = every row).
export interface ExportSource {
  table: string;
  columns: ColumnSetting[];
  pageSize: number;
  offset: number;
}

// The columns (stored names) and the rows of a table to write.
interface ExportTarget {
  table: string;
  columns: string[];
  limit: number;
  offset: number;
}

// The one builder of invoke_export's arguments; the engine ignores limit and
// offset while `all` is on.
function argsFor(filename: string, options: ExportOptions, target: ExportTarget): ExportArgs {
  return {
    filename,
    table: target.table,
    columns: target.columns,
    limit: target.limit,
    offset: target.offset,
    encoding: options.encoding,
    lineEnding: options.lineEnding,
    quoteAll: options.quoteAll,
    bom: options.bom,
    all: options.all,
  };
}

// The export dialog's: the shown columns in list order, the view's page.
export function exportArgs(filename: string, options: ExportOptions, source: ExportSource): ExportArgs {
  return argsFor(filename, options, {
    table: source.table,
    columns: source.columns.filter((c) => c.enable).map((c) => c.origin),
    limit: source.pageSize,
    offset: source.offset,
  });
}

// Ctrl+S: the given columns and every row, with the options the dialog opens
// with; limit and offset are a first page's at the starting page size.
export function quickExportArgs(filename: string, table: string, columns: string[]): ExportArgs {
  return argsFor(filename, exportOptions(DEFAULT_EXPORT_CHOICES), {
    table,
    columns,
    limit: DEFAULT_PAGE_SIZE,
    offset: 0,
  });
}
