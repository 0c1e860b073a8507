// Following a sheet while its import runs: the information polled until it
// ends, the first page once the import's first rows are there ("emit-first"),
// and information and page once more when the entry is replaced at its end.
import { useCallback, useEffect, useRef, type RefObject } from 'react';
import type { ColumnSetting, FileEntry } from '../native/engineTypes';
import { FIRST_PAGE_DELAY_MS, INFO_POLL_INTERVAL_MS } from '../app/constants';
import { EVENT_FIRST, invokeInfo } from '../native/engine';
import { mergeInfoColumns, sameColumns } from './columnSettings';
import { shownSettings } from './pageQuery';
import type { SheetGrid } from './useSheetGrid';
import { useShellEvent } from '../common/useShellEvent';

export interface ImportFollowOptions {
  file: FileEntry;
  fileRef: RefObject<FileEntry>;
  settingsRef: RefObject<ColumnSetting[]>;
  aliveRef: RefObject<boolean>;
  setSettings: (list: ColumnSetting[]) => void;
  setTotal: (total: number) => void;
  loadPage: () => void;
  grid: SheetGrid;
  loadFailed: (error: unknown) => void;
}

export function useImportFollow({ file, fileRef, settingsRef, aliveRef, setSettings, setTotal, loadPage, grid, loadFailed }: ImportFollowOptions) {
  const pollRef = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const { pageShownRef, builtRef } = grid;

  // Settles once the answer has been handled, whether it came or not.
  const loadInfo = useCallback(
    (step?: () => void): Promise<void> => {
      const run = (then?: () => void): Promise<void> =>
        invokeInfo(fileRef.current.table).then(
          (answer) => {
            if (!aliveRef.current) return;
            setTotal(answer.total);
            const list = mergeInfoColumns(settingsRef.current, answer.columns);
            setSettings(list);
            clearTimeout(pollRef.current);
            if (fileRef.current.status === 'loading') pollRef.current = setTimeout(() => run(), INFO_POLL_INTERVAL_MS);
            if (then) then();
            // New columns: a page shows them at once (pending edits stay).
            else if (pageShownRef.current && !sameColumns(shownSettings(list), builtRef.current)) loadPage();
          },
          // Polling stops; the end of the import brings a new entry.
          (e) => {
            if (aliveRef.current) loadFailed(e);
          },
        );
      return run(step);
    },
    [fileRef, aliveRef, setTotal, settingsRef, setSettings, pageShownRef, builtRef, loadPage, loadFailed],
  );

  const firstPageLater = useCallback(() => {
    setTimeout(() => aliveRef.current && loadPage(), FIRST_PAGE_DELAY_MS);
  }, [aliveRef, loadPage]);

  useShellEvent(EVENT_FIRST, () => {
    // Only a sheet that is still importing follows the import's first rows. A
    // view whose first information came too early (no table or no columns
    // yet) reads it again first.
    if (fileRef.current.status !== 'loading') return;
    if (settingsRef.current.length > 0) loadPage();
    else loadInfo(loadPage);
  });

  useEffect(() => () => clearTimeout(pollRef.current), []);

  // A replaced entry (its import ended): information and page once more.
  const firstFile = useRef(file);
  useEffect(() => {
    if (file === firstFile.current) return;
    loadInfo(firstPageLater);
  }, [file, loadInfo, firstPageLater]);

  return { loadInfo, firstPageLater };
}
