// Where new rows go in sheet order: the stored `ordinal` values around an
// insertion point, asked of the engine, and the ordinals of rows the grid
// appends below a page. A new ordinal lies strictly between its neighbours and
// differs from every ordinal given out before (`handedOut`), since later
// statements find a row not yet applied by that value.
import { isPlaced, plannedRow, UNPLACED_ROW, type PlacedRow, type RowKey } from './rowKey';
import {
  answerNumber,
  appendedOrdinals,
  lastOrdinalQuery,
  nextOrdinalQuery,
  ordinalAndNeighbourQuery,
  previousOrdinalQuery,
} from './editStatements';

export interface OrdinalEngine {
  query(sql: string): Promise<string[][]>;
}

// Where rows the grid appends go in sheet order: after `lo` (the stored
// ordinal of the page's last row), before `hi` (the next stored one, if any).
export interface TailBounds {
  lo: number;
  hi: number | null;
}

function minOf(values: readonly (number | null)[]): number | null {
  let m: number | null = null;
  for (const v of values) if (v !== null && (m === null || v < m)) m = v;
  return m;
}

function maxOf(values: readonly (number | null)[]): number | null {
  let m: number | null = null;
  for (const v of values) if (v !== null && (m === null || v > m)) m = v;
  return m;
}

// lo and hi of rows inserted at grid position `at` of a grid whose rows have
// `keys`: right after the row above it in sheet order (its stored ordinal, or
// its new one), before whatever row comes next there, stored or new; with no
// row above, right before the row below; with no row at all, after the
// sheet's last row.
export async function boundsAt(
  engine: OrdinalEngine,
  table: string,
  keys: readonly RowKey[],
  at: number,
  handedOut: readonly number[],
): Promise<[number, number]> {
  let above = at - 1;
  while (above >= 0 && !isPlaced(keys[above])) above--;
  if (above >= 0) {
    const key = keys[above] as PlacedRow;
    let lo: number;
    let next: number | null;
    if (key.kind !== 'stored') {
      lo = key.ordinal;
      next = answerNumber((await engine.query(nextOrdinalQuery(table, lo)))[0]?.[0]);
    } else {
      const answer = (await engine.query(ordinalAndNeighbourQuery(table, key.id, 'next')))[0];
      if (!answer) throw new Error('row not found');
      lo = Number(answer[0]);
      next = answerNumber(answer[1]);
    }
    const hi = minOf([next, ...handedOut.filter((o) => o > lo)]);
    return [lo, hi ?? lo + 1];
  }
  let below = at;
  while (below < keys.length && !isPlaced(keys[below])) below++;
  if (below < keys.length) {
    const key = keys[below] as PlacedRow;
    let hi: number;
    let previous: number | null;
    if (key.kind !== 'stored') {
      hi = key.ordinal;
      previous = answerNumber((await engine.query(previousOrdinalQuery(table, hi)))[0]?.[0]);
    } else {
      const answer = (await engine.query(ordinalAndNeighbourQuery(table, key.id, 'previous')))[0];
      if (!answer) throw new Error('row not found');
      hi = Number(answer[0]);
      previous = answerNumber(answer[1]);
    }
    const lo = maxOf([previous, ...handedOut.filter((o) => o < hi)]);
    return [lo ?? hi - 1, hi];
  }
  const last = answerNumber((await engine.query(lastOrdinalQuery(table)))[0]?.[0]);
  const lo = maxOf([last, ...handedOut]) ?? 0;
  return [lo, lo + 1];
}

// Keys of k rows the grid appends at its end: after the page's last row and
// every ordinal given out there. Without bounds (they could not be read) the
// rows have no place and take no change.
export function plannedRows(tail: TailBounds | null, handedOut: readonly number[], k: number): RowKey[] {
  if (!tail) return Array.from({ length: k }, () => UNPLACED_ROW);
  const inside = handedOut.filter((o) => o > tail.lo && (tail.hi === null || o < tail.hi));
  const lo = maxOf([tail.lo, ...inside]) as number;
  return appendedOrdinals(lo, tail.hi, k).map(plannedRow);
}
