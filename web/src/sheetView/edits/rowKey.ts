// What the view knows of one grid row: how its statements find it in the table
// and what its header shows.
//   stored:   a row of the table, by its id; `position` is its row number in
//             the sheet as the page answer gave it.
//   inserted: a row inserted here and not yet applied; its temporary id (below
//             0) tells it apart in the grid, its statements find it by the
//             `ordinal` given to it.
//   planned:  a row the grid added by itself below the page; it is stored at its
//             first change, at the `ordinal` planned for it.
//   unplaced: a row the grid added where no ordinal could be planned (the
//             neighbours' ordinals could not be read); it takes no change.
export interface StoredRow { kind: 'stored'; id: number; position: number }
export interface InsertedRow { kind: 'inserted'; id: number; ordinal: number }
export interface PlannedRow { kind: 'planned'; ordinal: number }
export interface UnplacedRow { kind: 'unplaced' }
export type RowKey = StoredRow | InsertedRow | PlannedRow | UnplacedRow;

export const storedRow = (id: number, position: number): StoredRow => ({ kind: 'stored', id, position });
export const insertedRow = (id: number, ordinal: number): InsertedRow => ({ kind: 'inserted', id, ordinal });
export const plannedRow = (ordinal: number): PlannedRow => ({ kind: 'planned', ordinal });
export const UNPLACED_ROW: UnplacedRow = { kind: 'unplaced' };

// The row number a row's header shows; a row not yet stored has none.
export const positionOf = (key: RowKey | undefined): number | undefined =>
  key?.kind === 'stored' ? key.position : undefined;

export type PlacedRow = StoredRow | InsertedRow | PlannedRow;

// Whether the row has a place in sheet order.
export const isPlaced = (key: RowKey | undefined): key is PlacedRow => !!key && key.kind !== 'unplaced';

// A row the table holds: a stored row by its id, a row inserted here and not
// yet applied by its new ordinal (its id is the grid's own).
export type TableRow = StoredRow | InsertedRow;

export const inTable = (key: RowKey): key is TableRow => key.kind === 'stored' || key.kind === 'inserted';
