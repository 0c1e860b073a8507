// End-to-end tests of edits kept across page loads: typed cells stay pending
// and shown through an import that ends, every kind of page load, a table
// rename with display names, a table dropped from the console and the close
// of the sheet's tab. Real input; the view's state is read through the page's
// test hook where the screen does not show it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, saveScreenshot, startApp, stopApp } from './util.mjs';
import { VIEW, applyEdits, bigCsvFile, click, csvFiles, pressInDialog, query, setField, sortFilter, state, text, typeInto, waitRows } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-pending-');
const csvFile = csvFiles(dir);

const NOT_BUSY = "!document.querySelector('.loading-overlay')";
const cell = (session, row, col) => session.execute(`${VIEW} return g.getDataAtCell(arguments[0], arguments[1]);`, [row, col]);
const pending = async (session) => (await state(session)).pending.length;
const applyMarked = (session) =>
  session.execute(`const b = document.querySelector('[data-tooltip="tooltip-sql-update"]'); return !b.disabled && b.className.includes('bg-warning');`);

describe('pending edits', { timeout: 600_000 }, () => {
  describe('a file whose import ends after the edit', () => {
    let app;
    let session;
    const ROWS = 2_000_000;
    before(async () => {
      app = await startApp([await bigCsvFile(join(dir, 'loading.csv'), ROWS)]);
      session = app.session;
      await waitRows(session, 1000, 60_000);
    });
    after(() => stopApp(app));

    test('the edit stays shown and pending when the import ends and the page loads again', async () => {
      await typeInto(session, 2, 1, 'edited');
      assert.equal(await session.execute("return !!document.querySelector('.sheet-tab-name .spinner');"), true, 'typed while the file still loads');
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 300_000);
      await session.waitFor(`${VIEW} return v.page().total === ${ROWS} && !document.querySelector('.loading-overlay');`, [], 60_000);
      assert.equal(await cell(session, 2, 1), 'edited');
      assert.equal(await pending(session), 1);
      assert.equal(await applyMarked(session), true);
      const { table } = await state(session);
      // The page loads once more after the import's end: applied once it is at rest.
      await idle(session);
      await session.waitFor(`${VIEW} return ${NOT_BUSY};`);
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.getDataAtCell(2, 1) === 'edited' && ${NOT_BUSY};`, [], 60_000);
      assert.deepEqual(await query(session, `SELECT col_2 FROM "${table}" ORDER BY ordinal LIMIT 1 OFFSET 2`), [['edited']]);
    });
  });

  describe('a loaded sheet of 3,000 rows', () => {
    let app;
    let session;
    let table;
    before(async () => {
      app = await startApp([csvFile('pages.csv', 3000, 3)]);
      session = app.session;
      await waitRows(session, 1000);
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
      table = (await state(session)).table;
    });
    after(() => stopApp(app));

    const header = (row) => session.execute(`${VIEW} return g.getRowHeader(arguments[0]);`, [row]);
    const back = async (what) => {
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '1' && !document.querySelector('.loading-overlay');`);
      assert.equal(await cell(session, 0, 0), 'first', `shown again after ${what}`);
      assert.equal(await applyMarked(session), true, `still marked after ${what}`);
    };

    test('every kind of page load keeps the edits; back on their page they show; 適用 writes them in order', async () => {
      await typeInto(session, 0, 0, 'first');

      // Next, then previous.
      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) === '1,001' && ${NOT_BUSY};`);
      await typeInto(session, 1, 1, 'second');
      await click(session, '[data-tooltip="tooltip-pagination-prev"]');
      await back('the previous page');

      // Last, then first.
      await click(session, '[data-tooltip="tooltip-pagination-end"]');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) === '2,001' && ${NOT_BUSY};`);
      await click(session, '[data-tooltip="tooltip-pagination-start"]');
      await back('the first page');

      // Another page size.
      await click(session, '#limit-dropdown');
      await session.execute("[...document.querySelectorAll('.dropdown-menu.show .dropdown-item')].find((e) => e.textContent === '100 件').click()");
      await waitRows(session, 100);
      await back('a page size of 100');

      // A reload.
      await click(session, '[data-tooltip="tooltip-sql-select"]');
      await back('a reload');

      // A sort (the row moves), then no sort again.
      await sortFilter(session, 'A', 'desc', 'string');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) !== '1' && ${NOT_BUSY};`);
      assert.equal(await pending(session), 2);
      await sortFilter(session, 'A', 'none');
      await back('a sort');

      assert.equal(await header(0), '1');

      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) === '101' && ${NOT_BUSY};`);
      await click(session, '#limit-dropdown');
      await session.execute("[...document.querySelectorAll('.dropdown-menu.show .dropdown-item')].find((e) => e.textContent === '1,000 件').click()");
      await waitRows(session, 1000);
      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) === '1,001' && ${NOT_BUSY};`);
      assert.equal(await cell(session, 1, 1), 'second');
      assert.deepEqual((await state(session)).pending.map((e) => e.length), [1, 1]);

      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && ${NOT_BUSY};`);
      assert.deepEqual(await query(session, `SELECT col_1, col_2 FROM "${table}" WHERE id IN (1, 1002) ORDER BY id`), [
        ['first', 'r1c2'],
        ['r1002c1', 'second'],
      ]);
    });

    test('a date typed over a date: sorting by 日付 follows the new text', async () => {
      await typeInto(session, 2, 2, '2999-12-31');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && ${NOT_BUSY};`);
      assert.deepEqual(await query(session, `SELECT col_3_date FROM "${table}" WHERE id = 1003`), [['32503593600']]);
      await click(session, '[data-tooltip="tooltip-pagination-start"]');
      await session.waitFor(`${VIEW} return g.getRowHeader(0) === '1' && ${NOT_BUSY};`);
      await sortFilter(session, 'C', 'desc', 'date');
      await session.waitFor(`${VIEW} return g.getDataAtCell(0, 2) === '2999-12-31' && ${NOT_BUSY};`);
      await sortFilter(session, 'C', 'none');
    });

    test('a table dropped from the console: the next load says so and the view writes nothing', async () => {
      await typeInto(session, 3, 0, 'orphan');
      await query(session, `ALTER TABLE "${table}" RENAME TO "quor_e2e_moved"`);
      await click(session, '[data-tooltip="tooltip-sql-update"]');
      await session.waitFor("return !!document.querySelector('.edit-notice.show') && !document.querySelector('.loading-overlay');");
      assert.match(await text(session, '.edit-notice .toast-body'), /修正を反映できませんでした: .*no such table/);
      await click(session, '[data-tooltip="tooltip-sql-select"]');
      await session.waitFor("return (document.querySelector('.edit-notice .toast-body')?.textContent ?? '').includes('がデータベースにありません');");
      await saveScreenshot(session, 'pending-edits-table-gone.png');
      assert.equal(await session.execute(`return document.querySelector('[data-tooltip="tooltip-sql-update"]').disabled;`), true);
      await query(session, `ALTER TABLE "quor_e2e_moved" RENAME TO "${table}"`);
    });
  });

  describe('a renamed table', () => {
    let app;
    let session;
    before(async () => {
      const path = join(dir, 'named.csv');
      writeFileSync(path, 'name,pref,city\nr2a,r2b,r2c\nr3a,r3b,r3c\n');
      app = await startApp([path]);
      session = app.session;
      await waitRows(session, 3);
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
    });
    after(() => stopApp(app));

    test('names from the header row and a hidden column, applied with a rename, stay; so does a pending edit', async () => {
      await typeInto(session, 1, 0, 'typed');
      await click(session, '[data-tooltip="tooltip-csv-options"]');
      await session.waitFor("return !!document.querySelector('.modal.show.advanced-settings-dialog .modal-footer')");
      await click(session, '.advanced-settings-dialog .header-row-names');
      await session.execute("document.querySelectorAll('.advanced-settings-dialog .column-row .column-enable input')[1].click()");
      await setField(session, '#advanced-table-name', 'sales_tbl');
      await pressInDialog(session, '適用');
      await session.waitFor(`${VIEW} return v.page().table === 'sales_tbl' && g && g.countCols() === 2 && !document.querySelector('.loading-overlay');`);
      const headers = await session.execute("return [...document.querySelectorAll('.ht_clone_top thead th .colHeader')].map((e) => e.textContent).filter((t) => t.trim());");
      assert.deepEqual(headers, ['name', 'city']);
      assert.equal(await cell(session, 1, 0), 'typed');
      assert.equal(await pending(session), 1);
      await saveScreenshot(session, 'pending-edits-renamed.png');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay');`);
      assert.deepEqual(await query(session, 'SELECT col_1 FROM "sales_tbl" ORDER BY ordinal LIMIT 1 OFFSET 1'), [['typed']]);
    });

    test('closing a sheet with pending edits asks first; 戻る keeps it, 破棄して閉じる closes it', async () => {
      await typeInto(session, 2, 0, 'unsaved');
      await click(session, '.sheet-tab-close');
      await session.waitFor("return !!document.querySelector('.modal.show.close-sheet-dialog .modal-footer')");
      await saveScreenshot(session, 'pending-edits-close-dialog.png');
      await click(session, '.close-sheet-back');
      await session.waitFor("return !document.querySelector('.modal')");
      assert.equal(await cell(session, 2, 0), 'unsaved');
      await click(session, '.sheet-tab-close');
      await session.waitFor("return !!document.querySelector('.modal.show.close-sheet-dialog .modal-footer')");
      await click(session, '.close-sheet-discard');
      await session.waitFor("return !document.querySelector('.sheet-tab-close') && !document.querySelector('.modal');");
      assert.deepEqual(await query(session, `SELECT count(*) FROM sqlite_master WHERE name = 'sales_tbl'`), [['0']]);
    });
  });
});
