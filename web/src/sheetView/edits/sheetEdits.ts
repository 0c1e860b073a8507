// The pending edits of one open sheet, as long as its tab lives: the edit
// model's state, those who follow it, and the apply that sends it to the
// engine. Held by table name in the main screen's shared state, so that the
// sheet view, its tab's close button and a table rename share one copy.
import {
  applied,
  emptyEdits,
  pendingCount,
  pendingEdit,
  pendingStatements,
  rekey,
  settle,
  settledInserts,
  type Edit,
  type EditState,
} from './editModel';
import { answerNumber, isMissingRowError, progressQuery, withProgress } from './editStatements';
import { identifier, numberLiteral } from '../../common/sqlText';

export interface ApplyEngine {
  query(sql: string): Promise<string[][]>;
  update(table: string, list: string[]): Promise<unknown>;
}

export type ApplyOutcome = { ok: true } | { ok: false; message: string };

export class SheetEdits {
  private current: EditState = emptyEdits();
  private readonly listeners = new Set<() => void>();

  get state(): EditState {
    return this.current;
  }

  get pending(): boolean {
    return pendingCount(this.current) > 0;
  }

  update(change: (s: EditState) => EditState): void {
    const next = change(this.current);
    if (next === this.current) return;
    this.current = next;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// Texts of the apply's notices.
export const applyFailedText = (error: unknown): string => `修正を反映できませんでした: ${String(error)}`;
export function missingRowText(edit: Edit | undefined): string {
  const row = edit && edit.op !== 'insert' && edit.row.kind === 'stored' ? `（id ${edit.row.id}）` : '';
  return `修正を反映できませんでした: 修正した行${row}がテーブルにありません。SQL で削除されたか、シートのテーブルが変わっています`;
}

// Sends every pending statement in one command. On success nothing is pending
// any more. On failure the statements that ran before the failing one leave
// the pending edits (no later apply runs them again), and a row they inserted
// that later edits name gets its stored id.
export async function applySheetEdits(sheet: SheetEdits, table: string, engine: ApplyEngine): Promise<ApplyOutcome> {
  const before = sheet.state;
  const statements = pendingStatements(before, table);
  if (statements.length === 0) return { ok: true };
  try {
    await engine.update(table, withProgress(statements));
  } catch (e) {
    console.error('修正反映エラー:', e);
    let ran = 0;
    try {
      ran = Number((await engine.query(progressQuery))[0]?.[0] ?? 0);
    } catch (e2) {
      console.error('修正反映の進捗取得エラー:', e2);
    }
    sheet.update((s) => (s === before ? settle(s, ran) : s));
    await rekeySettled(sheet, table, engine);
    return { ok: false, message: isMissingRowError(e) ? missingRowText(pendingEdit(before, ran)) : applyFailedText(e) };
  }
  sheet.update((s) => (s === before ? applied(s) : s));
  return { ok: true };
}

async function rekeySettled(sheet: SheetEdits, table: string, engine: ApplyEngine): Promise<void> {
  for (const { id, ordinal } of settledInserts(sheet.state)) {
    try {
      const sql = `SELECT ${identifier('id')} FROM ${identifier(table)} WHERE ${identifier('ordinal')} = ${numberLiteral(ordinal)} AND ${identifier('deleted_at')} IS NULL`;
      const stored = answerNumber((await engine.query(sql))[0]?.[0]);
      if (stored !== null) sheet.update((s) => rekey(s, id, stored));
    } catch (e) {
      console.error('追加行の id 取得エラー:', e);
    }
  }
}
