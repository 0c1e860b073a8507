// End-to-end tests of the sheet view: the paged grid over the engine and its
// pending edits, in the real program. The view's state is read through the
// hook the page sets only under WebDriver (window.__quorSheetView).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expectEventReaches, idle, saveScreenshot, sleep, startApp, stopApp } from './util.mjs';
import {
  CONTROL, VIEW, applyEdits, chord, choose, click, contextMenu, csvFiles, query, state, text, typeInto, waitRows, withClipboard,
} from './grid_input.mjs';

// Digit grouping as on a Japanese desktop.
process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-sheet-');
const csvFile = csvFiles(dir);

describe('sheet view', { timeout: 300_000 }, () => {
  describe('a file of 30 rows and 27 columns', () => {
    let app;
    let session;
    before(async () => {
      app = await startApp([csvFile('small.csv', 30, 27)]);
      session = app.session;
      await waitRows(session, 30);
    });
    after(() => stopApp(app));

    test('the first page shows its column letters, positions and cells', async () => {
      const grid = await session.execute(`${VIEW}
        return { headers: Array.from({ length: g.countCols() }, (_, c) => g.getColHeader(c)),
                 rowHeaders: [0, 1, 29].map((r) => g.getRowHeader(r)),
                 cells: [g.getDataAtCell(0, 0), g.getDataAtCell(29, 26)],
                 drawn: Array.from(document.querySelectorAll('.ht_clone_top th .colHeader')).map((e) => e.textContent).filter((t) => t.trim()) };`);
      assert.equal(grid.headers.length, 27);
      assert.deepEqual([grid.headers[0], grid.headers[25], grid.headers[26]], ['A', 'Z', 'AA']);
      assert.deepEqual(grid.rowHeaders, ['1', '2', '30']);
      assert.deepEqual(grid.cells, ['r1c1', 'r30c27']);
      assert.deepEqual(grid.drawn.slice(0, 3), ['A', 'B', 'C']);
      assert.equal(await text(session, '.sheet-range'), '1-30件');
      assert.equal(await text(session, '.sheet-total'), '全 30 件');
      // The page loaded once more at the import's end, at rest.
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
      await idle(session);
      await session.waitFor("return !document.querySelector('.loading-overlay');");
      await saveScreenshot(session, 'sheet-view-first-page.png');
    });
  });

  describe('a file of 1,500 rows', () => {
    let app;
    let session;
    before(async () => {
      app = await startApp([csvFile('rows1500.csv', 1500, 3)]);
      session = app.session;
      await waitRows(session, 1000);
    });
    after(() => stopApp(app));

    test('next goes to the last 1,000 rows, the range reads 501-1,500件', async () => {
      assert.equal(await text(session, '#limit-dropdown'), '1,000 件');
      assert.equal(await text(session, '.sheet-range'), '1-1,000件');
      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '501' && g.getDataAtCell(0, 0) === 'r501c1';`);
      assert.equal(await text(session, '.sheet-range'), '501-1,500件');
      assert.equal(await session.execute('return document.querySelector(\'[data-tooltip="tooltip-pagination-next"]\').disabled'), true);
      await click(session, '[data-tooltip="tooltip-pagination-start"]');
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '1';`);
    });

    test('paging away keeps the pending edits: back on their page they show, and apply writes them', async () => {
      const table = (await state(session)).table;
      await typeInto(session, 0, 0, 'kept');
      assert.equal((await state(session)).pending.length, 1);
      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '501' && g.getDataAtCell(0, 0) === 'r501c1';`);
      assert.equal((await state(session)).pending.length, 1);
      await click(session, '[data-tooltip="tooltip-pagination-start"]');
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '1' && g.getDataAtCell(0, 0) === 'kept';`);
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay');`);
      assert.deepEqual(await query(session, `SELECT col_1 FROM "${table}" ORDER BY ordinal LIMIT 1`), [['kept']]);
      await typeInto(session, 0, 0, 'r1c1');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay');`);
    });

    test('"全て" shows every row', async () => {
      await click(session, '#limit-dropdown');
      const items = await session.execute(
        "return Array.from(document.querySelectorAll('.dropdown-menu.show .dropdown-item')).map((e) => e.textContent)",
      );
      assert.deepEqual(items, ['100 件', '500 件', '1,000 件', '5,000 件', '10,000 件', '50,000 件', '全て']);
      await session.execute(
        "Array.from(document.querySelectorAll('.dropdown-menu.show .dropdown-item')).find((e) => e.textContent === '全て').click()",
      );
      await waitRows(session, 1500);
      assert.equal(await text(session, '#limit-dropdown'), '全て');
      assert.equal(await text(session, '.sheet-range'), '1-1,500件');
      assert.equal((await state(session)).page.pageSize, 0);
    });
  });

  describe('edits on a file of 30 rows', () => {
    let app;
    let session;
    let table;
    before(async () => {
      app = await startApp([csvFile('edits.csv', 30, 3)]);
      session = app.session;
      await waitRows(session, 30);
      table = (await state(session)).table;
    });
    after(() => stopApp(app));

    test('a typed cell is applied with its text and its number', async () => {
      await typeInto(session, 0, 0, "12abc it's");
      const before = await state(session);
      assert.equal(before.pending.length, 1);
      assert.match(before.pending[0][0], /^UPDATE "T\w+" SET "col_1" = '12abc it''s', "col_2" = 'r1c2', "col_3" = 'r1c3', "col_1_real" = 12, "col_2_real" = NULL, "col_3_real" = NULL, "col_1_date" = NULL, "col_2_date" = NULL, "col_3_date" = NULL WHERE "id" = \d+;$/);
      assert.match(await session.execute('return document.querySelector(\'[data-tooltip="tooltip-sql-update"]\').className'), /bg-warning/);
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.countRows() === 30 && g.getDataAtCell(0, 0) === "12abc it's";`);
      assert.deepEqual(await query(session, `SELECT col_1, col_1_real, col_2 FROM "${table}" WHERE id = ${before.ids[0]}`), [
        ["12abc it's", '12', 'r1c2'],
      ]);
      assert.equal(await session.execute('return document.querySelector(\'[data-tooltip="tooltip-sql-update"]\').disabled'), true);
    });

    test('a 3 x 2 block pasted with the paste key is one entry and adds the row it needs', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      await withClipboard('p1\t7\np2\t8x\np3\t-0', async () => {
        const cell = await session.execute(`${VIEW} return g.getCell(28, 1);`);
        await session.cmd('POST', `/element/${Object.values(cell)[0]}/click`, {});
        await chord(session, CONTROL, 'v');
        await waitRows(session, 31);
      });
      const after = await state(session);
      assert.equal(after.pending.length, 1);
      assert.equal(after.pending[0].length, 3);
      assert.match(after.pending[0][2], /^INSERT INTO "T\w+" \("ordinal", "col_1", "col_2", "col_3", "col_1_real", "col_2_real", "col_3_real", "col_1_date", "col_2_date", "col_3_date"\) VALUES \(31, '', 'p3', '-0', NULL, NULL, -0, NULL, NULL, NULL\);$/);
      assert.equal(await session.execute(`${VIEW} return g.getRowHeader(30);`), '[new]');
      await applyEdits(session);
      await waitRows(session, 31);
      assert.deepEqual(await query(session, `SELECT col_1, col_2, col_3, col_3_real FROM "${table}" ORDER BY ordinal LIMIT 3 OFFSET 28`), [
        ['r29c1', 'p1', '7', '7'],
        ['r30c1', 'p2', '8x', '8'],
        ['', 'p3', '-0', '0'],
      ]);
      assert.equal(await session.execute(`${VIEW} return g.getRowHeader(30);`), '31');
    });

    test('the context menu: its items, insert above, delete, one entry per undo and redo', async () => {
      const labels = await contextMenu(session, 1, 0);
      assert.deepEqual(labels, [
        '切り取り', 'コピー', '貼り付け', '|', '行を上に挿入', '行を下に挿入', '|', '行を削除', '|', '元に戻す (off)', 'やり直し (off)',
      ]);
      await choose(session, '行を上に挿入');
      await waitRows(session, 32);
      let now = await state(session);
      assert.equal(await session.execute(`${VIEW} return g.getRowHeader(1);`), '[new]');
      assert.ok(now.ids[1] < 0, 'a temporary id');
      assert.ok(now.ordinals[1] < -1 && now.ordinals[1] > -2, `new ordinal ${now.ordinals[1]} lies between rows 1 and 2`);
      assert.deepEqual(now.pending, [[`INSERT INTO "${table}" ("ordinal") VALUES (${-now.ordinals[1]});`]]);

      await typeInto(session, 1, 0, 'inserted');
      now = await state(session);
      assert.equal(now.pending.length, 2);
      assert.match(now.pending[1][0], new RegExp(`WHERE "ordinal" = ${-now.ordinals[1]} AND "deleted_at" IS NULL;$`));

      // Rows 4 and 5 (grid rows 3 and 4) deleted in one step.
      const deletedIds = now.ids.slice(3, 5);
      await session.execute(`${VIEW} g.selectCell(3, 0, 4, 1);`);
      await contextMenu(session, 3, 0);
      await choose(session, '行を削除');
      await waitRows(session, 30);
      now = await state(session);
      assert.equal(now.pending.length, 3);
      assert.equal(now.pending[2].length, 2);
      for (const [i, id] of deletedIds.entries()) {
        assert.match(now.pending[2][i], new RegExp(`^UPDATE "${table}" SET "deleted_at" = \\d+ WHERE "id" = ${id};$`));
      }
      const time = Number(now.pending[2][0].match(/= (\d+) WHERE/)[1]);
      assert.ok(Math.abs(time - Date.now() / 1000) < 60, 'the time of the delete');

      const undoLabels = await contextMenu(session, 0, 0);
      assert.deepEqual(undoLabels.slice(-2), ['元に戻す', 'やり直し (off)']);
      await choose(session, '元に戻す');
      await waitRows(session, 32);
      now = await state(session);
      assert.deepEqual([now.pending.length, now.redo.length], [2, 1]);
      assert.deepEqual(now.ids.slice(3, 5), deletedIds, 'the restored rows keep their ids');

      await contextMenu(session, 0, 0);
      await choose(session, 'やり直し');
      await waitRows(session, 30);
      now = await state(session);
      assert.deepEqual([now.pending.length, now.redo.length], [3, 0]);

      await applyEdits(session);
      await waitRows(session, 30);
      assert.deepEqual(await query(session, `SELECT col_1 FROM "${table}" WHERE deleted_at IS NULL ORDER BY ordinal LIMIT 3`), [
        ["12abc it's"], ['inserted'], ['r2c1'],
      ]);
      assert.deepEqual(await query(session, `SELECT COUNT(*) FROM "${table}" WHERE deleted_at IS NOT NULL AND id IN (${deletedIds})`), [['2']]);
      assert.equal(await session.execute(`${VIEW} return g.getRowHeader(1);`), '2');
    });

    test('a failed apply leaves the page and both lists; the next one runs nothing twice', async () => {
      await query(session, `CREATE TRIGGER "quor_e2e_fail" BEFORE UPDATE ON "${table}" WHEN NEW.col_1 = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END`);
      await contextMenu(session, 0, 0);
      await choose(session, '行を下に挿入');
      await waitRows(session, 31);
      await typeInto(session, 5, 0, 'boom');
      const before = await state(session);
      const newOrdinal = -before.ordinals[1];
      assert.equal(before.pending.length, 2);
      await applyEdits(session);
      await session.waitFor("return !document.querySelector('.loading-overlay');");
      await idle(session);
      const failed = await state(session);
      assert.equal(failed.rows, 31);
      assert.deepEqual(failed.ids, before.ids);
      assert.deepEqual(failed.pending, [before.pending[1]], 'the insert that ran is no longer pending');
      assert.equal(await session.execute(`${VIEW} return g.getDataAtCell(5, 0);`), 'boom');
      assert.deepEqual(await query(session, `SELECT COUNT(*) FROM "${table}" WHERE ordinal = ${newOrdinal}`), [['1']]);

      await query(session, 'DROP TRIGGER "quor_e2e_fail"');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.countRows() === 31;`);
      assert.deepEqual(await query(session, `SELECT COUNT(*) FROM "${table}" WHERE ordinal = ${newOrdinal}`), [['1']]);
      assert.deepEqual(await query(session, `SELECT COUNT(*) FROM "${table}" WHERE col_1 = 'boom'`), [['1']]);
    });
  });

  describe('two loaded sheets', () => {
    let app;
    let session;
    before(async () => {
      // Files of more than one batch: their "emit-open" comes well after the page added them.
      app = await startApp([csvFile('first.csv', 30000, 3), csvFile('second.csv', 20000, 2)]);
      session = app.session;
      await waitRows(session, 1000);
      await session.waitFor(`${VIEW} return v.page().total === 30000;`, [], 60_000);
      // The tab's status comes with "emit-open", kept for the answer when it comes first.
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
    });
    after(() => stopApp(app));

    const showTab = async (position, rows) => {
      await session.execute("document.querySelectorAll('.sheet-tab-nav .nav-link')[arguments[0]].click()", [position]);
      await waitRows(session, rows);
    };

    test('a column resized by dragging keeps its width when the tab is shown again', async () => {
      // The drag again when a page load that was due rebuilt the grid under it.
      let width = null;
      for (let attempt = 0; width === null; attempt++) {
        await idle(session);
        await session.waitFor("return !document.querySelector('.loading-overlay');");
        const th = await session.execute(`const a = Array.from(document.querySelectorAll('.ht_clone_top th'))
            .find((h) => h.querySelector('.colHeader')?.textContent === 'A');
          const r = a.getBoundingClientRect();
          return [Math.round(r.right - 1), Math.round(r.top + r.height / 2)];`);
        const pointer = [
          { type: 'pointerMove', x: th[0] - 20, y: th[1], duration: 0 },
          { type: 'pointerMove', x: th[0] - 1, y: th[1], duration: 50 },
          { type: 'pause', duration: 100 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', x: th[0] + 80, y: th[1], duration: 200 },
          { type: 'pointerUp', button: 0 },
        ];
        await session.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: pointer }] });
        await session.cmd('DELETE', '/actions');
        const widened = `${VIEW} const w = v.page().settings[0].width; return w > 200 ? w : null;`;
        width = await session.waitFor(widened, [], attempt < 2 ? 5000 : 20_000).catch((e) => {
          if (attempt >= 2) throw e;
          return null;
        });
      }
      assert.equal(await session.execute(`${VIEW} return g.getColWidth(0);`), width);

      await showTab(1, 1000);
      await session.waitFor(`${VIEW} return v.page().settings.length === 2;`);
      assert.equal(await session.execute(`${VIEW} return g.getColWidth(0);`), 150);
      await showTab(0, 1000);
      await session.waitFor(`${VIEW} return v.page().settings.length === 3;`);
      assert.equal(await session.execute(`${VIEW} return g.getColWidth(0);`), width);
    });

    test('another import\'s first rows do not reload a loaded sheet: its pending edit is applied', async () => {
      assert.equal(await session.execute("return document.querySelectorAll('.sheet-tab-name .spinner').length;"), 0,
        'the sheets are loaded');
      const { table } = await state(session);
      await typeInto(session, 2, 1, 'kept');
      assert.equal((await state(session)).pending.length, 1);
      await expectEventReaches(session, 'emit-first', async () => {
        const opened = await session.invoke('invoke_open', { file: csvFile('other.csv', 5000, 2) });
        assert.equal(opened.ok, true, opened.error);
      });
      await idle(session); // what the page does on the event is done
      assert.equal((await state(session)).pending.length, 1, 'the edit is still pending');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.getDataAtCell(2, 1) === 'kept';`);
      assert.deepEqual(await query(session, `SELECT col_2 FROM "${table}" ORDER BY ordinal LIMIT 1 OFFSET 2`), [['kept']]);
    });
  });

  describe('a file still importing', () => {
    let app;
    let session;
    const ROWS = 1_500_000;
    before(async () => {
      const path = join(dir, 'big.csv');
      const lines = [];
      for (let r = 1; r <= ROWS; r++) lines.push(`${r},v${r},${r % 97}`);
      writeFileSync(path, lines.join('\n'));
      app = await startApp([path]);
      session = app.session;
    });
    after(() => stopApp(app));

    test('rows appear after the first batch and the total grows until the end', async () => {
      const seen = [];
      const deadline = Date.now() + 120_000;
      for (;;) {
        const now = await session.execute(`${VIEW}
          let rows = 0; try { rows = g ? g.countRows() : 0; } catch (e) { rows = 0; }
          return { loading: !!document.querySelector('.sheet-tab-name .spinner'), rows,
                   first: g && rows > 1 ? g.getDataAtCell(0, 1) : null, total: v ? v.page().total : null };`);
        seen.push(now);
        if (!now.loading && now.total === ROWS) break;
        assert.ok(Date.now() < deadline, 'the import ends');
        await sleep(50);
      }
      const whileLoading = seen.filter((s) => s.loading && s.rows === 1000 && s.first === 'v1');
      assert.ok(whileLoading.length > 0, 'the first page was shown while the file was importing');
      const totals = [...new Set(seen.filter((s) => s.loading).map((s) => s.total))];
      assert.ok(totals.some((t) => t > 100 && t < ROWS), `the total grew while importing: ${totals}`);
      await waitRows(session, 1000);
      assert.equal(await text(session, '.sheet-total'), '全 1,500,000 件');
    });
  });
});
