// The page of the sheet the view shows: its position, size and counts, and
// its load into a new grid, with the sheet's pending edits laid over it. A
// move to another page (first, previous, next, last, another page size, a
// sort or filter) shows the new page from its first row; a load of the same
// rows (a reload, an import's news, after an apply) keeps the scroll position.
import { useCallback, useLayoutEffect, useReducer, useRef, useState, type RefObject } from 'react';
import type { ColumnSetting, FileEntry, SheetSelectResult } from '../native/engineTypes';
import { DEFAULT_PAGE_SIZE, INITIAL_TOTAL } from '../app/constants';
import { invokeQueryConsole, invokeSelect } from '../native/engine';
import { buildFilters, buildOrder, shownSettings } from './pageQuery';
import type { GridEdits } from './edits/gridEdits';
import type { TailBounds } from './edits/ordinalPlanner';
import { answerNumber, lastOrdinalQuery, ordinalAndNeighbourQuery } from './edits/editStatements';
import type { SheetMemory } from './sheetMemory';
import { PAGE_TOP, placeView, scrollOf, type SheetGrid } from './useSheetGrid';
import type { ScrollPosition } from './grid';
import { useLatest } from '../common/useLatest';

const SELECT_ANSWER_MARK = 'quor-select-answer';

// Where rows the grid appends below the page go in sheet order.
async function tailBounds(table: string, answer: SheetSelectResult): Promise<TailBounds | null> {
  try {
    const last = answer.ids[answer.ids.length - 1];
    if (last === undefined) {
      return { lo: answerNumber((await invokeQueryConsole(lastOrdinalQuery(table)))[0]?.[0]) ?? 0, hi: null };
    }
    const row = (await invokeQueryConsole(ordinalAndNeighbourQuery(table, last, 'next')))[0];
    return row ? { lo: Number(row[0]), hi: answerNumber(row[1]) } : null;
  } catch (e) {
    console.error('行の位置取得エラー:', e);
    return null;
  }
}

export interface SheetPageOptions {
  memory: SheetMemory | undefined;
  fileRef: RefObject<FileEntry>;
  settingsRef: RefObject<ColumnSetting[]>;
  aliveRef: RefObject<boolean>;
  grid: SheetGrid;
  edits: GridEdits;
  busyWhile: <T>(work: Promise<T>) => Promise<T>;
  loadFailed: (error: unknown) => void;
}

export function useSheetPage({ memory, fileRef, settingsRef, aliveRef, grid, edits, busyWhile, loadFailed }: SheetPageOptions) {
  const [pageSize, setPageSizeState] = useState(memory?.pageSize ?? DEFAULT_PAGE_SIZE);
  const [offset, setOffsetState] = useState(memory?.offset ?? 0);
  const [total, setTotalState] = useState(memory?.total ?? INITIAL_TOTAL);
  // Whether an information answer gave the total (before it, the total is a
  // starting value for paging, not shown).
  const [totalKnown, setTotalKnown] = useState(memory !== undefined);
  // null: the last page had no filters
  const [matched, setMatched] = useState<number | null>(memory?.matched ?? null);
  const [, pageDrawn] = useReducer((n: number) => n + 1, 0);
  const [moveStamp, setMoveStamp] = useState(0);
  const [refreshStamp, setRefreshStamp] = useState(0);
  const pageRef = useLatest({ pageSize, offset, total, matched });
  // The scroll position the next load starts at: the memory's for the first
  // one, the top of the page after a move.
  const scrollRef = useRef<ScrollPosition | null>(memory?.scroll ?? null);
  const { buildPage, gridRef, selectionRef } = grid;

  const loadPage = useCallback(() => {
    const list = settingsRef.current;
    if (list.length === 0) return;
    const scroll = scrollRef.current ?? scrollOf(gridRef.current);
    scrollRef.current = null;
    const shown = shownSettings(list);
    const table = fileRef.current.table;
    const { offset: at, pageSize: limit } = pageRef.current;
    const filters = buildFilters(list);
    const work = invokeSelect({
      table,
      columns: shown.map((s) => s.origin),
      offset: at,
      limit,
      order: buildOrder(list),
      filters,
    }).then(async (answer) => {
      // Benchmarks time the grid from here.
      performance.clearMarks(SELECT_ANSWER_MARK);
      performance.mark(SELECT_ANSWER_MARK);
      const tail = await tailBounds(table, answer);
      if (!aliveRef.current) return;
      const count = filters.length > 0 ? answer.matched : answer.total;
      const data = edits.load(
        {
          ids: answer.ids,
          positions: answer.ordinals, // the rows' positions in the sheet
          data: answer.data,
          columns: shown.map((s) => s.origin),
          atEnd: limit === 0 || at + answer.ids.length >= count,
        },
        tail,
      );
      setMatched(filters.length > 0 ? answer.matched : null);
      const built = buildPage(shown, data);
      if (!built) return;
      edits.show(built);
      placeView(built, selectionRef.current, scroll);
      pageDrawn();
    });
    void busyWhile(work).catch((e) => {
      console.error('ページ取得エラー:', e);
      if (aliveRef.current) loadFailed(e);
    });
  }, [settingsRef, gridRef, fileRef, pageRef, aliveRef, edits, buildPage, selectionRef, busyWhile, loadFailed]);

  // A move, or a new stamp, loads the page, asked for before the frame is drawn.
  const started = useRef(false);
  useLayoutEffect(() => {
    if (!started.current) {
      started.current = true;
      return;
    }
    loadPage();
  }, [moveStamp, refreshStamp, loadPage]);

  // Another page, shown from its first row.
  const goTo = useCallback((at: number, size?: number) => {
    scrollRef.current = PAGE_TOP;
    setOffsetState(at);
    if (size !== undefined) setPageSizeState(size);
    setMoveStamp((n) => n + 1);
  }, []);
  const setOffset = useCallback((at: number) => goTo(at), [goTo]);
  const setPageSize = useCallback((size: number) => goTo(0, size), [goTo]);

  // The same rows again, where the grid shows them.
  const reload = useCallback(() => setRefreshStamp((n) => n + 1), []);

  const setTotal = useCallback((n: number) => {
    setTotalState(n);
    setTotalKnown(true);
  }, []);

  return { pageSize, offset, total, totalKnown, matched, pageRef, setOffset, setPageSize, goTo, setTotal, loadPage, reload };
}
