// The shared status's selection kept in step with the shown grid: it describes
// the current selection of the shown sheet's grid, or nothing.
import { useCallback, useEffect, useRef } from 'react';
import type { Grid } from '../sheetView/grid';
import { selectionValues } from './statusFigures';
import type { SheetStatus } from '../native/engineTypes';
import { useLatest } from '../common/useLatest';

export type StatusUpdate = (update: (status: SheetStatus) => SheetStatus) => void;

// Reports the grid's selected values now (a new grid has no selection) and
// again whenever its selection or the values under it may have changed.
export function watchSelection(grid: Grid, report: (values: unknown[]) => void): void {
  const update = () => report(selectionValues(grid));
  for (const hook of ['afterSelectionEnd', 'afterDeselect', 'afterCreateRow', 'afterRemoveRow']) grid.addHook(hook, update);
  grid.addHook('afterChange', (_changes: unknown, source: unknown) => {
    if (source !== 'loadData') update();
  });
  update();
}

const noSelection = (s: SheetStatus): SheetStatus => (s.selected.length === 0 ? s : { ...s, selected: [] });

// Status setters for the sheet views, one per table: only the shown sheet's
// view writes (a view still fading out does not), and a sheet newly shown
// starts with no selection.
export function useShownViewStatus(active: string, setStatus: StatusUpdate): (table: string) => StatusUpdate {
  const activeRef = useLatest(active);
  const setters = useRef(new Map<string, StatusUpdate>());
  useEffect(() => setStatus(noSelection), [active, setStatus]);
  return useCallback(
    (table: string) => {
      let set = setters.current.get(table);
      if (!set) {
        set = (update) => {
          if (activeRef.current === table) setStatus(update);
        };
        setters.current.set(table, set);
      }
      return set;
    },
    [setStatus, activeRef],
  );
}
