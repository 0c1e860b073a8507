// End-to-end tests of the sheet view: the paged grid over the engine and its
// pending edits, in the real program. The view's state is read through the
// hook the page sets only under WebDriver (window.__quorSheetView).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { saveScreenshot, sleep, startApp, stopApp, xdotool } from './util.mjs';

// Digit grouping as on a Japanese desktop.
process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const dir = mkdtempSync('/tmp/csv-quor-e2e-sheet-');

// A CSV file of rows x cols cells "r<row>c<col>".
function csvFile(name, rows, cols) {
  const lines = [];
  for (let r = 1; r <= rows; r++) lines.push(Array.from({ length: cols }, (_, c) => `r${r}c${c + 1}`).join(','));
  const path = join(dir, name);
  writeFileSync(path, lines.join('\n'));
  return path;
}

const VIEW = 'const v = window.__quorSheetView; const g = v && v.grid();';

// Waits until the view shows a grid of `rows` rows (and `table` when given).
function waitRows(session, rows, timeoutMs = 20_000) {
  return session.waitFor(
    `${VIEW} return !!g && !g.isDestroyed && g.countRows() === arguments[0] && !document.querySelector('.loading-overlay');`,
    [rows],
    timeoutMs,
  );
}

const state = (session) =>
  session.execute(`${VIEW}
    return { rows: g.countRows(), page: v.page(), ids: v.edits.ids, ordinals: v.edits.ordinals,
             pending: v.edits.pendingEntries.map((e) => e.sql.map((s) => s.value)),
             redo: v.edits.redoEntries.map((e) => e.sql.map((s) => s.value)),
             table: v.page().table };`);

async function element(session, css) {
  const found = await session.cmd('POST', '/element', { using: 'css selector', value: css });
  return Object.values(found)[0];
}
async function click(session, css) {
  await session.cmd('POST', `/element/${await element(session, css)}/click`, {});
}
const text = (session, css) => session.execute('return document.querySelector(arguments[0])?.textContent ?? null', [css]);

// Clicks grid cell (row, col) and types text into it, ended by Enter.
async function typeInto(session, row, col, value) {
  const cell = await session.execute(`${VIEW} return g.getCell(arguments[0], arguments[1]);`, [row, col]);
  await session.cmd('POST', `/element/${Object.values(cell)[0]}/click`, {});
  await session.cmd('POST', `/element/${await element(session, 'textarea.handsontableInput')}/value`, {
    text: `${value}\uE007`,
  });
}

async function query(session, sql) {
  const r = await session.invoke('invoke_query_console', { query: sql });
  assert.equal(r.ok, true, r.error);
  return r.value;
}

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
});
