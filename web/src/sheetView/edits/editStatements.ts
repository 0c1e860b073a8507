// SQL texts of the pending edits: the statement shapes of a row's change,
// insert and soft delete, the ordinals of new rows, the clipboard's cells,
// and the queries the edits ask of the engine.
import { identifier, numberLiteral, numberOfText, stringLiteral } from '../../common/sqlText';
import { DELETED_AT_COLUMN, ID_COLUMN, ORDINAL_COLUMN, dateColumn, realColumn } from '../../native/sheetSchema';
import type { TableRow } from './rowKey';
import { dateValue } from './cellDate';

const ID = identifier(ID_COLUMN);
const ORDINAL = identifier(ORDINAL_COLUMN);
const DELETED_AT = identifier(DELETED_AT_COLUMN);

// The date column's literal for a cell text: the date the import would store.
export const dateOfText = (text: string): string => numberLiteral(dateValue(text));

// Every edit writes a cell's text with its number and its date.
function assignments(columns: readonly string[], values: readonly string[]): string {
  const texts = columns.map((c, i) => `${identifier(c)} = ${stringLiteral(values[i] ?? '')}`);
  const numbers = columns.map((c, i) => `${identifier(realColumn(c))} = ${numberOfText(values[i] ?? '')}`);
  const dates = columns.map((c, i) => `${identifier(dateColumn(c))} = ${dateOfText(values[i] ?? '')}`);
  return [...texts, ...numbers, ...dates].join(', ');
}

const byOrdinal = (ordinal: number): string => `${ORDINAL} = ${numberLiteral(ordinal)} AND ${DELETED_AT} IS NULL`;

export const rowUpdateById = (table: string, columns: readonly string[], values: readonly string[], id: number): string =>
  `UPDATE ${identifier(table)} SET ${assignments(columns, values)} WHERE ${ID} = ${numberLiteral(id)};`;

export const rowUpdateByOrdinal = (
  table: string,
  columns: readonly string[],
  values: readonly string[],
  ordinal: number,
): string => `UPDATE ${identifier(table)} SET ${assignments(columns, values)} WHERE ${byOrdinal(ordinal)};`;

export const rowUpdate = (table: string, columns: readonly string[], values: readonly string[], key: TableRow): string =>
  key.kind === 'stored' ? rowUpdateById(table, columns, values, key.id) : rowUpdateByOrdinal(table, columns, values, key.ordinal);

// A row the grid added by itself, stored at its first change with its texts,
// their numbers and their dates.
export function rowInsertWithValues(
  table: string,
  columns: readonly string[],
  values: readonly string[],
  ordinal: number,
): string {
  const names = [
    ORDINAL,
    ...columns.map(identifier),
    ...columns.map((c) => identifier(realColumn(c))),
    ...columns.map((c) => identifier(dateColumn(c))),
  ];
  const texts = columns.map((_, i) => stringLiteral(values[i] ?? ''));
  const numbers = columns.map((_, i) => numberOfText(values[i] ?? ''));
  const dates = columns.map((_, i) => dateOfText(values[i] ?? ''));
  const all = [numberLiteral(ordinal), ...texts, ...numbers, ...dates];
  return `INSERT INTO ${identifier(table)} (${names.join(', ')}) VALUES (${all.join(', ')});`;
}

export const rowInsert = (table: string, ordinal: number): string =>
  `INSERT INTO ${identifier(table)} (${ORDINAL}) VALUES (${numberLiteral(ordinal)});`;

export const softDeleteById = (table: string, time: number, id: number): string =>
  `UPDATE ${identifier(table)} SET ${DELETED_AT} = ${numberLiteral(time)} WHERE ${ID} = ${numberLiteral(id)};`;

export const softDeleteByOrdinal = (table: string, time: number, ordinal: number): string =>
  `UPDATE ${identifier(table)} SET ${DELETED_AT} = ${numberLiteral(time)} WHERE ${byOrdinal(ordinal)};`;

export const softDelete = (table: string, time: number, key: TableRow): string =>
  key.kind === 'stored' ? softDeleteById(table, time, key.id) : softDeleteByOrdinal(table, time, key.ordinal);

// Seconds since 1970 of a moment in milliseconds, rounded down.
export const deleteTime = (ms: number): number => Math.floor(ms / 1000);

// The k ordinals spaced evenly strictly between lo and hi, top to bottom.
export function spacedOrdinals(lo: number, hi: number, k: number): number[] {
  const step = (hi - lo) / (k + 1);
  return Array.from({ length: k }, (_, j) => lo + step * (j + 1));
}

// Ordinals of k rows the grid appends after lo, below every row it may already
// have appended there. With no next row (hi null) they count on from lo by 1;
// otherwise each append takes only a small slice of what is left of the gap, so
// that many appends one row at a time (the fill handle adds rows so) keep
// distinct values.
export const APPEND_SLICES = 1024;
export function appendedOrdinals(lo: number, hi: number | null, k: number): number[] {
  if (hi === null) return Array.from({ length: k }, (_, j) => lo + j + 1);
  const step = (hi - lo) / (k + APPEND_SLICES);
  return Array.from({ length: k }, (_, j) => lo + step * (j + 1));
}

// The cells of clipboard text: lines at LF or CR LF, empty lines dropped,
// cells at TAB, no quoting rules.
export function clipboardCells(text: string): string[][] {
  return text
    .split(/\r?\n/)
    .filter((line) => line !== '')
    .map((line) => line.split('\t'));
}

// Queries of stored ordinals (answered as exact shortest round-trip texts).
// Every row counts, deleted ones too, so a new ordinal is unique in the table.
export const nextOrdinalQuery = (table: string, ordinal: number): string =>
  `SELECT MIN(${ORDINAL}) FROM ${identifier(table)} WHERE ${ORDINAL} > ${numberLiteral(ordinal)}`;
export const previousOrdinalQuery = (table: string, ordinal: number): string =>
  `SELECT MAX(${ORDINAL}) FROM ${identifier(table)} WHERE ${ORDINAL} < ${numberLiteral(ordinal)}`;
export const lastOrdinalQuery = (table: string): string => `SELECT MAX(${ORDINAL}) FROM ${identifier(table)}`;
// A stored row's ordinal and its neighbour after (or before) it, in one answer row.
export function ordinalAndNeighbourQuery(table: string, id: number, side: 'next' | 'previous'): string {
  const t = identifier(table);
  const neighbour = side === 'next' ? `MIN(${ORDINAL}) FROM ${t} WHERE ${ORDINAL} > o` : `MAX(${ORDINAL}) FROM ${t} WHERE ${ORDINAL} < o`;
  return `SELECT o, (SELECT ${neighbour}) FROM (SELECT ${ORDINAL} AS o FROM ${t} WHERE ${ID} = ${numberLiteral(id)})`;
}

// Progress of one apply: a counter on the connection's own temporary table,
// set after each statement, tells after a failure how many of them ran. A
// statement that changed no row (its row is no longer in the table) sets the
// counter to NULL, which the column refuses: the apply stops there.
export const PROGRESS_TABLE = 'quor_apply_progress';
const PROGRESS = `temp.${identifier(PROGRESS_TABLE)}`;
export function withProgress(statements: readonly string[]): string[] {
  const list = [
    `CREATE TEMP TABLE IF NOT EXISTS ${identifier(PROGRESS_TABLE)} (n INTEGER NOT NULL)`,
    `DELETE FROM ${PROGRESS}`,
    `INSERT INTO ${PROGRESS} (n) VALUES (0)`,
  ];
  statements.forEach((s, i) => list.push(s, `UPDATE ${PROGRESS} SET n = CASE WHEN changes() > 0 THEN ${i + 1} END`));
  return list;
}
export const progressQuery = `SELECT n FROM ${PROGRESS}`;
// Whether a failed apply stopped at a statement that found no row.
export const isMissingRowError = (error: unknown): boolean => String(error).includes(`NOT NULL constraint failed: ${PROGRESS_TABLE}.n`);

// A number from a console answer's text; null for NULL (the empty text).
export const answerNumber = (text: string | undefined): number | null =>
  text === undefined || text === '' ? null : Number(text);
