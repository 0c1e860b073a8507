import { describe, expect, test } from 'vitest';
import { addOpened, sheetFailed, sheetLoaded, withActiveSheet, withFiles, type OpenSheets } from '../src/fileList';
import { SUPPRESSED_KEYS, isSuppressedKey } from '../src/keys';
import { canCreate, fieldCount, tooManyColumns } from '../src/newSheetRules';
import type { FileEntry } from '../src/types';

describe('suppressed keys', () => {
  const press = (code: string, mods: { ctrl?: boolean; shift?: boolean; alt?: boolean } = {}) => ({
    code,
    ctrlKey: !!mods.ctrl,
    shiftKey: !!mods.shift,
    altKey: !!mods.alt,
  });
  test.each([
    [press('KeyS', { ctrl: true }), true],
    [press('KeyS', { ctrl: true, shift: true }), true],
    [press('KeyF', { ctrl: true, alt: true }), true],
    [press('KeyR', { ctrl: true }), true],
    [press('KeyS'), false],
    [press('KeyR', { shift: true }), false],
    [press('KeyC', { ctrl: true }), false],
    [press('Escape'), true],
    [press('Escape', { shift: true }), true],
    [press('F1'), true],
    [press('F5'), true],
    [press('F5', { ctrl: true }), true],
    [press('F12', { shift: true, ctrl: true }), true],
    [press('F4'), false],
    [press('F4', { alt: true }), false],
    [press('Enter'), false],
  ])('%o -> %s', (p, expected) => expect(isSuppressedKey(p)).toBe(expected));

  test('the set names the keys by their physical codes', () => {
    expect([...SUPPRESSED_KEYS.withCtrl].sort()).toEqual(['KeyF', 'KeyR', 'KeyS']);
    expect(SUPPRESSED_KEYS.always.has('F4')).toBe(false);
    expect(SUPPRESSED_KEYS.always.has('F11')).toBe(true);
  });
});

describe('new-sheet fields', () => {
  test.each([
    ['5', 5],
    ['120', 120],
    ['50000', 50000],
    ['3.7', 3],
    ['', 1],
    ['0', 1],
    ['-0', 1],
    ['-3', -3],
    ['+7', 7],
    ['12abc', 12],
    ['abc', 1],
    ['1e3', 1],
  ])('the value %j gives the count %i', (value, count) => expect(fieldCount(value)).toBe(count));

  test.each([
    [5, 100, true],
    [1, 1, true],
    [120, 100, true],
    [665, 1, true],
    [666, 1, false],
    [5, 50000, true],
    [-3, 100, false],
    [5, -1, false],
  ])('%i columns and %i records may be created: %s', (c, r, expected) => expect(canCreate(c, r)).toBe(expected));

  test('only counts above the table limit are too many columns', () => {
    expect([664, 665, 666, 2000].map(tooManyColumns)).toEqual([false, false, true, true]);
  });
});

describe('the open sheets', () => {
  const entry = (table: string, status: FileEntry['status'] = 'loading'): FileEntry => ({
    table, name: `${table}.csv`, path: `/d/${table}.csv`, status, columns: [],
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
    expect(first.files).toEqual([{ table: 'A', name: 'a.csv', path: 'C:\\a.csv', status: 'loading', columns: [] }]);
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
