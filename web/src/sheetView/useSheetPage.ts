// The page of the sheet the view shows: its position, size and counts, and
// its load into a new grid (asked again when position, size or stamp change).
import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import type { ColumnSetting, FileEntry, SheetSelectResult } from '../native/engineTypes';
import { DEFAULT_PAGE_SIZE, INITIAL_TOTAL } from '../app/constants';
import { invokeQueryConsole, invokeSelect } from '../native/engine';
import { buildFilters, buildOrder, shownSettings } from './pageQuery';
import type { PendingEdits, TailBounds } from './edits/pendingEdits';
import { answerNumber, lastOrdinalQuery, ordinalAndNeighbourQuery } from './edits/editStatements';
import type { SheetMemory } from './sheetMemory';
import { placeView, scrollOf, type SheetGrid } from './useSheetGrid';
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
  edits: PendingEdits;
  busyWhile: <T>(work: Promise<T>) => Promise<T>;
  editsChanged: () => void;
}

export function useSheetPage({ memory, fileRef, settingsRef, aliveRef, grid, edits, busyWhile, editsChanged }: SheetPageOptions) {
  const [pageSize, setPageSize] = useState(memory?.pageSize ?? DEFAULT_PAGE_SIZE);
  const [offset, setOffset] = useState(memory?.offset ?? 0);
  const [total, setTotal] = useState(memory?.total ?? INITIAL_TOTAL);
  // null: the last page had no filters
  const [matched, setMatched] = useState<number | null>(memory?.matched ?? null);
  const [refreshStamp, setRefreshStamp] = useState(() => Date.now());
  const pageRef = useLatest({ pageSize, offset, total, matched });
  const { buildPage, gridRef, selectionRef } = grid;

  const loadPage = useCallback(() => {
    const list = settingsRef.current;
    if (list.length === 0) return;
    const scroll = scrollOf(gridRef.current);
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
      // The answer's `ordinals` are the rows' positions in the sheet.
      edits.load(answer.ids, answer.ordinals, tail);
      setMatched(filters.length > 0 ? answer.matched : null);
      const built = buildPage(shown, answer.data);
      if (!built) return;
      edits.show(built);
      placeView(built, selectionRef.current, scroll);
      editsChanged();
    });
    void busyWhile(work).catch((e) => console.error('ページ取得エラー:', e));
  }, [settingsRef, gridRef, fileRef, pageRef, aliveRef, edits, buildPage, selectionRef, editsChanged, busyWhile]);

  // A new page position, page size or stamp reloads the page, asked for
  // before the frame is drawn.
  const started = useRef(false);
  useLayoutEffect(() => {
    if (!started.current) {
      started.current = true;
      return;
    }
    loadPage();
  }, [pageSize, offset, refreshStamp, loadPage]);

  const reload = useCallback(() => setRefreshStamp(Date.now()), []);

  return { pageSize, offset, total, matched, pageRef, setPageSize, setOffset, setTotal, loadPage, reload };
}
