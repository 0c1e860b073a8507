// End-to-end tests of the sheet view's edits where they meet the rest of the
// page: columns hidden or named while a file still loads, keys pressed while
// the view is busy, undo after a failed apply, a tab switch, and a paste that
// reaches past the last column. Real input; the view's state is read through
// the page's test hook.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { countCalls, idle, saveScreenshot, settled, sleep, startApp, stopApp, xdotool } from './util.mjs';
import {
  CONTROL, ENTER, VIEW, applyEdits, bigCsvFile, chord, choose, click, clickCell, clickFound, contextMenu, csvFiles, element, query, state,
  text, typeInto, waitRows, withClipboard,
} from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-edits-');
const csvFile = csvFiles(dir);

// Headers as the grid draws them, and as many cells of row 0.
const shownGrid = (session) =>
  session.execute(`${VIEW}
    const drawn = Array.from(document.querySelectorAll('.ht_clone_top thead th .colHeader')).map((e) => e.textContent).filter((t) => t.trim());
    return { drawn, cols: g.countCols(), row0: Array.from({ length: g.countCols() }, (_, c) => g.getDataAtCell(0, c)) };`);

const loading = (session) => session.execute("return !!document.querySelector('.sheet-tab-name .spinner');");

// In the advanced settings dialog: the table name, and per column (by list
// position) a display name or a cleared tick; then "適用".
async function advancedSettings(session, { table, names = {}, hide = [] }) {
  await click(session, '[data-tooltip="tooltip-csv-options"]');
  await session.waitFor("return document.querySelectorAll('.advanced-settings-dialog .column-row').length > 0;");
  await settled(session); // the dialog slid in
  const press = async (css) => {
    await session.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", [css]);
    await click(session, css);
  };
  // Backspaces over the old text, then the new one.
  const field = async (css, value) => {
    await press(css);
    await session.cmd('POST', `/element/${await element(session, css)}/value`, { text: '\uE003'.repeat(40) + value });
  };
  if (table !== undefined) await field('#advanced-table-name', table);
  for (const [at, name] of Object.entries(names)) {
    await field(`.advanced-settings-dialog .column-row:nth-child(${Number(at) + 1}) .column-name`, name);
  }
  for (const at of hide) await press(`.advanced-settings-dialog .column-row:nth-child(${at + 1}) .column-enable input`);
  await press('.advanced-settings-dialog .modal-footer .btn-primary');
  await session.waitFor("return !document.querySelector('.advanced-settings-dialog');");
}

// A trigger that makes every update of the sheet's rows take a while.
async function slowUpdates(session, table) {
  await query(session, 'CREATE TABLE IF NOT EXISTS quor_e2e_n AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 7000) SELECT x FROM c');
  await query(session, `CREATE TRIGGER quor_e2e_slow BEFORE UPDATE ON "${table}" BEGIN SELECT count(*) FROM quor_e2e_n a, quor_e2e_n b WHERE a.x * b.x = -1; END`);
}

describe('edits', { timeout: 400_000 }, () => {
  describe('a file that is still importing', () => {
    let app;
    let session;
    const ROWS = 6_000_000;
    before(async () => {
      app = await startApp([await bigCsvFile(join(dir, 'big.csv'), ROWS)]);
      session = app.session;
      await waitRows(session, 1000, 60_000);
    });
    after(() => stopApp(app));

    test('a hidden and a renamed column stay so through the polls; grid, headers, filters and edits agree', async () => {
      assert.equal(await loading(session), true, 'the file is still importing');
      await click(session, '.loading-toasts .btn-close'); // it would cover the dialog's buttons
      await advancedSettings(session, { names: { 0: 'name1' }, hide: [1] });
      await session.waitFor(`${VIEW} return g.countCols() === 2 && !document.querySelector('.loading-overlay');`);
      // Two of the import's polls merge the columns again.
      await countCalls(session, 'invoke_info');
      await session.waitFor('return window.__e2eCalls.invoke_info.answered >= 2;');
      await idle(session);
      assert.equal(await loading(session), true, 'the polls ran while the file was importing');
      assert.deepEqual(await shownGrid(session), { drawn: ['name1', 'C'], cols: 2, row0: ['a1', 'c1'] });
      const settings = (await state(session)).page.settings;
      assert.deepEqual(settings.map((s) => [s.origin, s.name, s.enable]), [['col_1', 'name1', true], ['col_2', 'B', false], ['col_3', 'C', true]]);

      // The second grid column's filter button is C's.
      await clickFound(session, `return Array.from(document.querySelectorAll('.ht_clone_top thead th'))[2].querySelector('.btn.mx-2');`);
      const title = await session.waitFor("return document.querySelector('.modal-title')?.textContent || null;");
      assert.match(title, /^C - 並べ替え・フィルタ/);
      await click(session, '.modal-header .btn-close');
      await session.waitFor("return !document.querySelector('.modal');");

      await typeInto(session, 0, 1, 'typed');
      const { pending } = await state(session);
      assert.equal(pending.length, 1);
      assert.match(pending[0][0], /^UPDATE "T\w+" SET "col_1" = 'a1', "col_3" = 'typed', "col_1_real" = NULL, "col_3_real" = NULL, "col_1_date" = NULL, "col_3_date" = NULL WHERE "id" = 1;$/);
      await saveScreenshot(session, 'edits-hidden-column-while-loading.png');

      // The end of the import reads the columns once more: they stay as set.
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 120_000);
      await session.waitFor(`${VIEW} return v.page().total >= ${ROWS} && g.countRows() === 1000 && !document.querySelector('.loading-overlay');`, [], 30_000);
      assert.deepEqual((await shownGrid(session)).drawn, ['name1', 'C']);
    });
  });

  describe('a loaded sheet of 4 columns', () => {
    let app;
    let session;
    let table;
    before(async () => {
      app = await startApp([csvFile('four.csv', 12, 4)]);
      session = app.session;
      await waitRows(session, 12);
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');");
      table = (await state(session)).table;
    });
    after(() => stopApp(app));

    // Each test starts from the stored page, whatever the one before left pending.
    const reload = async () => {
      await click(session, '[data-tooltip="tooltip-sql-select"]');
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.countRows() === 12 && g.countCols() === 4 && !document.querySelector('.loading-overlay');`);
    };

    test('a 3 x 3 block pasted into column C writes what fits and tells how many cells were left out', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
      await reload();
      await withClipboard('1\t2\t3\n4\t5\t6\n7\t8\t9', async () => {
        await clickCell(session, 0, 2);
        await chord(session, CONTROL, 'v');
        const notice = await session.waitFor("return document.querySelector('.edit-notice .toast-body')?.textContent || null;");
        assert.equal(notice, '貼り付け範囲が最後の列を超えたため、3 個のセルは貼り付けられませんでした');
        await settled(session); // the notice faded in
        await saveScreenshot(session, 'edits-paste-past-last-column.png');
        await click(session, '.edit-notice .btn-close');
        await session.waitFor("return !document.querySelector('.edit-notice.show');");

        await contextMenu(session, 6, 2);
        await choose(session, '貼り付け');
        await session.waitFor("return document.querySelector('.edit-notice.show .toast-body')?.textContent.includes('3 個') || null;");
        await click(session, '.edit-notice .btn-close');
      });
      const cells = await session.execute(`${VIEW} return [0, 1, 2, 6, 7, 8].map((r) => [g.getDataAtCell(r, 2), g.getDataAtCell(r, 3)]);`);
      assert.deepEqual(cells, [['1', '2'], ['4', '5'], ['7', '8'], ['1', '2'], ['4', '5'], ['7', '8']]);
      const { pending } = await state(session);
      assert.equal(pending.length, 1 + 6, 'one entry for the paste key, one per cell for the menu');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay');`);
      assert.deepEqual(await query(session, `SELECT col_3, col_4 FROM "${table}" ORDER BY ordinal LIMIT 3`), [['1', '2'], ['4', '5'], ['7', '8']]);
    });

    test('after a failed apply, undo never takes back a step the database holds', async () => {
      await reload();
      await query(session, `CREATE TRIGGER quor_e2e_fail BEFORE UPDATE ON "${table}" WHEN NEW.col_1 = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END`);
      await typeInto(session, 3, 0, 'ok');
      await typeInto(session, 4, 0, 'boom');
      const before = await state(session);
      assert.equal(before.pending.length, 2);
      await applyEdits(session);
      await session.waitFor("return !document.querySelector('.loading-overlay');");
      await idle(session);
      assert.deepEqual(await query(session, `SELECT col_1 FROM "${table}" ORDER BY ordinal LIMIT 2 OFFSET 3`), [['ok'], ['r5c1']]);

      await clickCell(session, 8, 1);
      await chord(session, CONTROL, 'z');
      await chord(session, CONTROL, 'z');
      await chord(session, CONTROL, 'z');
      await idle(session);
      const undone = await state(session);
      assert.deepEqual(await session.execute(`${VIEW} return [g.getDataAtCell(3, 0), g.getDataAtCell(4, 0)];`), ['ok', 'r5c1']);
      assert.deepEqual([undone.pending.length, undone.redo.length], [0, 1]);

      // What the grid shows is what the database holds.
      const shown = await session.execute(`${VIEW} return g.getData();`);
      await click(session, '[data-tooltip="tooltip-sql-select"]');
      await idle(session); // the reload's page answered
      await waitRows(session, 12);
      assert.deepEqual(await session.execute(`${VIEW} return g.getData();`), shown);
      await query(session, 'DROP TRIGGER quor_e2e_fail');
    });

    test('a key pressed while an apply runs changes nothing', async () => {
      await reload();
      await slowUpdates(session, table);
      const main = (await xdotool('search', '--onlyvisible', '--name', '^CSV Quor')).split('\n')[0];
      await xdotool('windowactivate', '--sync', main);
      await typeInto(session, 9, 0, 'first');
      // Cell changes the grid takes while the busy overlay is up.
      await session.execute(`${VIEW} window.__e2eBusyEdits = [];
        g.addHook('afterChange', (changes, source) => {
          if (document.querySelector('.loading-overlay')) window.__e2eBusyEdits.push([source, JSON.stringify(changes)]);
        });`);
      // The engine holds the window's thread while it applies (about a second
      // here); a key pressed meanwhile reaches the page when it lets go, while
      // the view still reloads. Delete on the selected cell (row 10 after Enter),
      // pressed once the apply's first update ran: a temporary trigger writes
      // to a database file of the test, whose journal stays until the commit.
      const probe = join(dir, 'apply-probe.db');
      await query(session, `ATTACH '${probe}' AS quor_e2e_probe`);
      await query(session, 'CREATE TABLE quor_e2e_probe.started (x)');
      await query(session, `CREATE TEMP TRIGGER quor_e2e_started BEFORE UPDATE ON main."${table}" BEGIN INSERT INTO started VALUES (1); END`);
      const clicked = applyEdits(session);
      for (const deadline = Date.now() + 30_000; !existsSync(`${probe}-journal`); await sleep(10)) {
        assert.ok(Date.now() < deadline, 'the apply started');
      }
      await xdotool('key', 'Delete');
      await clicked;
      await session.waitFor(`${VIEW} return !document.querySelector('.loading-overlay') && g.getDataAtCell(9, 0) === 'first';`, [], 30_000);
      await idle(session);
      assert.deepEqual(await session.execute('return window.__e2eBusyEdits;'), []);
      assert.deepEqual(await session.execute(`${VIEW} return [g.getDataAtCell(10, 0), v.edits.pendingEntries.length];`), ['r11c1', 0]);
      assert.deepEqual(await query(session, `SELECT col_1 FROM "${table}" ORDER BY ordinal LIMIT 2 OFFSET 9`), [['first'], ['r11c1']]);
      await query(session, 'DROP TRIGGER quor_e2e_slow');
      await query(session, 'DROP TRIGGER quor_e2e_started');
      await query(session, 'DETACH quor_e2e_probe');
      // Once the view is idle, keys edit again.
      await typeInto(session, 10, 0, 'later');
      assert.equal((await state(session)).pending.length, 1);
    });

    test('a rejected rename applied with a hidden column: the grid shows the columns applied', async () => {
      await query(session, 'CREATE TABLE quortaken (x)');
      await advancedSettings(session, { table: 'quortaken', hide: [1] });
      await session.waitFor(`${VIEW} return g.countCols() === 3 && !document.querySelector('.loading-overlay');`);
      assert.equal((await state(session)).table, table, 'the name was refused');
      const [stored] = await query(session, `SELECT col_1, col_3, col_4 FROM "${table}" ORDER BY ordinal LIMIT 1`);
      assert.deepEqual(await shownGrid(session), { drawn: ['A', 'C', 'D'], cols: 3, row0: stored });
      await typeInto(session, 0, 1, 'x');
      assert.ok((await state(session)).pending.at(-1)[0].includes(`SET "col_1" = '${stored[0]}', "col_3" = 'x', "col_4" = '${stored[2]}', `));
    });
  });

  describe('two sheets', () => {
    let app;
    let session;
    before(async () => {
      app = await startApp([csvFile('first.csv', 1500, 3), csvFile('second.csv', 10, 2)]);
      session = app.session;
      await waitRows(session, 1000);
      await session.waitFor("return !document.querySelector('.sheet-tab-name .spinner');", [], 20_000);
    });
    after(() => stopApp(app));

    const showTab = async (position, rows) => {
      await click(session, `.sheet-tab-nav .nav-item:nth-child(${position + 1}) .nav-link`);
      await waitRows(session, rows);
    };

    test('a tab switch brings back the sheet\'s page, pending edits and undo history', async () => {
      const table = (await state(session)).table;
      await click(session, '[data-tooltip="tooltip-pagination-next"]');
      await session.waitFor(`${VIEW} return g && g.getRowHeader(0) === '501' && !document.querySelector('.loading-overlay');`);
      await typeInto(session, 0, 0, 'kept');
      await typeInto(session, 1, 1, 'undone');
      await chord(session, CONTROL, 'z');
      const before = await state(session);
      assert.deepEqual([before.pending.length, before.redo.length], [1, 1]);

      await showTab(1, 10);
      assert.deepEqual((await state(session)).pending, []);
      await showTab(0, 1000);
      const back = await state(session);
      assert.equal(back.table, table);
      assert.deepEqual([back.pending, back.redo, back.page.offset], [before.pending, before.redo, 500]);
      assert.equal(await text(session, '.sheet-range'), '501-1,500件');
      assert.deepEqual(await session.execute(`${VIEW} return [g.getRowHeader(0), g.getDataAtCell(0, 0), g.getDataAtCell(1, 1)];`), ['501', 'kept', 'r502c2']);
      assert.match(await session.execute('return document.querySelector(\'[data-tooltip="tooltip-sql-update"]\').className'), /bg-warning/);
      await settled(session); // the pane faded in
      await saveScreenshot(session, 'edits-tab-switch-back.png');

      await clickCell(session, 5, 2);
      await chord(session, CONTROL, 'y');
      assert.equal(await session.execute(`${VIEW} return g.getDataAtCell(1, 1);`), 'undone');
      await chord(session, CONTROL, 'z');
      await chord(session, CONTROL, 'z');
      assert.equal(await session.execute(`${VIEW} return g.getDataAtCell(0, 0);`), 'r501c1');
      assert.deepEqual([(await state(session)).pending.length, (await state(session)).redo.length], [0, 2]);
      await chord(session, CONTROL, 'y');
      await applyEdits(session);
      await session.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && !document.querySelector('.loading-overlay');`);
      assert.deepEqual(await query(session, `SELECT col_1 FROM "${table}" ORDER BY ordinal LIMIT 1 OFFSET 500`), [['kept']]);
    });
  });
});
