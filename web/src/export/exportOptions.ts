// The export dialog's choices, and the arguments of invoke_export built from
// the dialog's answer and the sheet view's state.
import type { ExportArgs } from '../native/engine';
import type { ColumnSetting, ExportOptions } from '../native/engineTypes';
import type { Choice } from '../common/choice';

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

// The shown columns in list order; the page window counts only with
// `all` off (the engine ignores limit and offset otherwise).
export function exportArgs(filename: string, options: ExportOptions, source: ExportSource): ExportArgs {
  return {
    filename,
    table: source.table,
    columns: source.columns.filter((c) => c.enable).map((c) => c.origin),
    limit: source.pageSize,
    offset: source.offset,
    encoding: options.encoding,
    lineEnding: options.lineEnding,
    quoteAll: options.quoteAll,
    bom: options.bom,
    all: options.all,
  };
}
