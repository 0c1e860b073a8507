import { describe, expect, test } from 'vitest';
import { DEFAULT_EXPORT_CHOICES, ENCODINGS, LINE_ENDINGS, exportArgs, exportOptions, type ExportSource } from './exportOptions';
import type { ColumnSetting, ExportOptions } from '../native/engineTypes';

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
      encoding: 'UTF-8', bom: true, quoteAll: true, lineEnding: '\\r\\n', all: true,
    });
    expect(DEFAULT_EXPORT_CHOICES.lineEnding).toHaveLength(4);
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
  const lineEndings = LINE_ENDINGS.map((l) => l.value);
  const cases = ENCODINGS.flatMap((e) =>
    lineEndings.flatMap((lineEnding) =>
      [true, false].map((all) => [e.value, lineEnding, all] as [ExportOptions['encoding'], string, boolean]),
    ),
  );

  test.each(cases)('%s, line ending %s, all %s', (encoding, lineEnding, all) => {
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
      bom: encoding === 'UTF-8',
      all,
    });
  });

  test('the line endings are escape texts, never control characters', () => {
    expect(lineEndings).toEqual(['\\r\\n', '\\n', '\\r']);
  });

  test('page size "全て" sends limit 0; no shown column sends an empty list', () => {
    const none = { ...source, pageSize: 0, offset: 0, columns: [column('col_1', false)] };
    const args = exportArgs('/x.csv', exportOptions({ ...DEFAULT_EXPORT_CHOICES, all: false }), none);
    expect([args.limit, args.offset, args.columns, args.all]).toEqual([0, 0, [], false]);
  });
});
