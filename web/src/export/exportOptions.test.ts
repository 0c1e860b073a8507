import { describe, expect, test } from 'vitest';
import { DEFAULT_EXPORT_CHOICES, LINE_ENDINGS, exportArgs, exportOptions, quickExportArgs, type ExportSource } from './exportOptions';
import type { ColumnSetting, ExportOptions } from '../native/engineTypes';

// The escape texts the engine reads as line endings: a backslash and a letter each.
const CRLF = String.raw`\r\n`;
const LF = String.raw`\n`;
const CR = String.raw`\r`;

const column = (origin: string, enable: boolean): ColumnSetting => ({ origin, name: origin, index: 0, enable });
const source: ExportSource = {
  table: 'TAbc12345',
  columns: [column('col_3', true), column('col_1', false), column('col_2', true)],
  pageSize: 1000,
  offset: 2000,
};

describe('the dialog answer', () => {
  test('the defaults: UTF-8 with a byte order mark, CR LF as an escape text, every value quoted, every row', () => {
    expect(exportOptions(DEFAULT_EXPORT_CHOICES)).toEqual({
      encoding: 'UTF-8', bom: true, quoteAll: true, lineEnding: CRLF, all: true,
    });
  });

  test.each([
    ['UTF-8', true, true],
    ['UTF-8', false, false],
    ['Shift-JIS', true, false],
    ['EUC-JP', true, false],
  ] as const)('%s with the mark switch %s sends bom %s', (encoding, bom, sent) => {
    expect(exportOptions({ ...DEFAULT_EXPORT_CHOICES, encoding, bom }).bom).toBe(sent);
  });
});

describe('invoke_export arguments', () => {
  // Every encoding, line ending and row choice of the dialog, with the mark switch on.
  test.each([
    ['UTF-8', CRLF, true, true],
    ['UTF-8', CRLF, false, true],
    ['UTF-8', LF, true, true],
    ['UTF-8', LF, false, true],
    ['UTF-8', CR, true, true],
    ['UTF-8', CR, false, true],
    ['Shift-JIS', CRLF, true, false],
    ['Shift-JIS', CRLF, false, false],
    ['Shift-JIS', LF, true, false],
    ['Shift-JIS', LF, false, false],
    ['Shift-JIS', CR, true, false],
    ['Shift-JIS', CR, false, false],
    ['EUC-JP', CRLF, true, false],
    ['EUC-JP', CRLF, false, false],
    ['EUC-JP', LF, true, false],
    ['EUC-JP', LF, false, false],
    ['EUC-JP', CR, true, false],
    ['EUC-JP', CR, false, false],
  ] as [ExportOptions['encoding'], string, boolean, boolean][])('%s, line ending %s, all %s: bom %s', (encoding, lineEnding, all, bom) => {
    const options = exportOptions({ encoding, bom: true, quoteAll: false, lineEnding, all });
    expect(exportArgs('/home/u/Documents/out.csv', options, source)).toEqual({
      filename: '/home/u/Documents/out.csv',
      table: 'TAbc12345',
      columns: ['col_3', 'col_2'],
      limit: 1000,
      offset: 2000,
      encoding,
      lineEnding,
      quoteAll: false,
      bom,
      all,
    });
  });

  test('the line endings are escape texts, never control characters', () => {
    expect(LINE_ENDINGS.map((l) => l.value)).toEqual([CRLF, LF, CR]);
  });

  test('page size "全て" sends limit 0; no shown column sends an empty list', () => {
    const none = { ...source, pageSize: 0, offset: 0, columns: [column('col_1', false)] };
    const args = exportArgs('/x.csv', exportOptions({ ...DEFAULT_EXPORT_CHOICES, all: false }), none);
    expect([args.limit, args.offset, args.columns, args.all]).toEqual([0, 0, [], false]);
  });

  test('Ctrl+S: the given columns and every row, UTF-8 with a byte order mark, CR LF, every value quoted', () => {
    expect(quickExportArgs('/home/u/Documents/data.csv', 'TAbc12345', ['col_1', 'col_2', 'col_3'])).toEqual({
      filename: '/home/u/Documents/data.csv',
      table: 'TAbc12345',
      columns: ['col_1', 'col_2', 'col_3'],
      limit: 1000,
      offset: 0,
      encoding: 'UTF-8',
      lineEnding: CRLF,
      quoteAll: true,
      bom: true,
      all: true,
    });
  });
});
