// What a sheet's view leaves behind when its tab is left, so that the view
// shown again comes back at its page position, selection and scroll position
// (its pending edits are the sheet's own, kept beside this). Held by table
// name while the sheet is open, by the main screen's shared state.
import type { ScrollPosition, SelectionRange } from './grid';

export interface SheetMemory {
  pageSize: number;
  offset: number;
  total: number;
  matched: number | null; // rows that pass the filters, null without filters
  selection: SelectionRange[];
  scroll: ScrollPosition;
}

// Values by table name of the open sheets: a renamed table takes its values
// along, a closed sheet's go.
export class ByTable<T> {
  private readonly values = new Map<string, T>();

  get(table: string): T | undefined {
    return this.values.get(table);
  }

  set(table: string, value: T): void {
    this.values.set(table, value);
  }

  forget(table: string): void {
    this.values.delete(table);
  }

  rename(from: string, to: string): void {
    const value = this.values.get(from);
    this.values.delete(from);
    if (value !== undefined) this.values.set(to, value);
  }

  forgetClosed(open: readonly string[]): void {
    for (const table of [...this.values.keys()]) if (!open.includes(table)) this.values.delete(table);
  }
}
