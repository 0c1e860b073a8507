import { describe, expect, test } from 'vitest';
import { addOpened, sheetFailed, sheetLoaded, withActiveSheet, withFiles, type OpenSheets } from './fileList';
import type { FileEntry } from '../native/engineTypes';

describe('the open sheets', () => {
  const entry = (table: string, status: FileEntry['status'] = 'loading'): FileEntry => ({
    table, name: `${table}.csv`, path: `/d/${table}.csv`, status,
  });

  const sheets = (tables: string[], active = '', early: OpenSheets['early'] = []): OpenSheets =>
    ({ files: tables.map((t) => entry(t)), active, early });

  test.each([
    ['an empty list has none', [], 'A', ''],
    ['a named entry stays active', ['A', 'B'], 'B', 'B'],
    ['a missing active gives the first', ['A', 'B'], 'X', 'A'],
    ['no active gives the first', ['A'], '', 'A'],
  ])('%s', (_, tables, active, expected) => {
    const s = sheets(tables);
    expect(withActiveSheet(s, s.files, active).active).toBe(expected);
  });

  test('an opened file is appended loading, active only when no sheet is', () => {
    const first = addOpened(sheets([]), 'A', 'a.csv', 'C:\\a.csv');
    expect(first.files).toEqual([{ table: 'A', name: 'a.csv', path: 'C:\\a.csv', status: 'loading' }]);
    expect(first.active).toBe('A');
    const second = addOpened(first, 'B', 'b.csv', '/b.csv');
    expect(second.files.map((f) => f.table)).toEqual(['A', 'B']);
    expect(second.active).toBe('A');
  });

  test('emit-open replaces only its entry; one before its answer is kept for that answer', () => {
    const s = { files: [entry('A'), entry('B'), entry('C', 'loaded')], active: 'A', early: [] };
    const next = sheetLoaded(s, 'B');
    expect(next.files.map((f) => f.status)).toEqual(['loading', 'loaded', 'loaded']);
    expect(next.files[0]).toBe(s.files[0]);
    expect(s.files[1].status).toBe('loading');
    // A loaded entry's emit-open still gives a new record.
    expect(sheetLoaded(s, 'C').files[2]).not.toBe(s.files[2]);

    const early = sheetLoaded(s, 'Z');
    expect(early.files).toBe(s.files);
    const added = addOpened(early, 'Z', 'z.csv', '/z.csv');
    expect(added.files[3].status).toBe('loaded');
    expect(added.files[3].error).toBeUndefined();
    expect(added.early).toEqual([]);
  });

  test('emit-error ends the loading with its text; the other entries stay as they are', () => {
    const s = { files: [entry('A'), entry('B')], active: 'A', early: [] };
    const next = sheetFailed(s, 'B', 'too many columns on TB');
    expect(next.files[1]).toEqual({ ...s.files[1], status: 'loaded', error: 'too many columns on TB' });
    expect(next.files[0]).toBe(s.files[0]);
    expect(next.active).toBe('A');
  });

  test.each([
    ['emit-open', (s: OpenSheets) => sheetLoaded(s, 'Z'), undefined],
    ['emit-error', (s: OpenSheets) => sheetFailed(s, 'Z', 'boom'), 'boom'],
  ])('a created sheet whose %s came before its answer ends its loading when it is added', (_, end, error) => {
    const early = end(sheets(['A'], 'A'));
    const added = withFiles(early, [...early.files, entry('Z')]);
    expect(added.files[1]).toEqual({ ...entry('Z', 'loaded'), ...(error ? { error } : {}) });
    expect(added.early).toEqual([]);
    expect(added.active).toBe('A');
    // An opened file the same way.
    const opened = addOpened(end(sheets([])), 'Z', 'z.csv', '/z.csv');
    expect(opened.files[0].status).toBe('loaded');
    expect(opened.files[0].error).toBe(error);
  });
});
