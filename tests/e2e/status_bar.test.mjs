// End-to-end tests of the status bar's figures: whatever happens to the grid
// (a paste, a reload, another tab shown, the sheet closed), they describe the
// current selection of the shown grid, or nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { idle, saveScreenshot, settled, startApp, stopApp } from './util.mjs';
import { VIEW, choose, click, clickCell as gridClickCell, contextMenu, withClipboard } from './grid_input.mjs';

process.env.LANG = 'ja_JP.UTF-8';
process.env.LC_ALL = 'ja_JP.UTF-8';

const SHIFT = '\uE008';
const ARROW_DOWN = '\uE015';

describe('the status bar figures', { timeout: 300_000 }, () => {
  const dir = mkdtempSync('/tmp/csv-quor-e2e-status-');
  let app;
  let s;
  let first; // table of the sheet whose first column holds 1 to 30
  let second; // table of the sheet whose first column holds 101 to 103

  const figures = () => s.execute(`return document.querySelector('.status-figures').textContent`);
  const waitFigures = (text, what) =>
    s.waitFor(`return document.querySelector('.status-figures')?.textContent === arguments[0]`, [text]).catch(async (e) => {
      assert.equal(await figures(), text, `${what}: ${e.message}`);
    });
  // The shown view is the sheet's and its grid holds `rows` rows.
  const waitView = (table, rows) =>
    s.waitFor(
      `${VIEW} return !!g && v.page().table === arguments[0] && g.countRows() === arguments[1] && !document.querySelector('.loading-overlay');`,
      [table, rows],
    );
  const clickCss = (css) => click(s, css);
  const clickCell = (row, col) => gridClickCell(s, row, col);
  // Selects from cell (row, col) down over `more` further rows with Shift and the arrow key.
  const selectDown = async (row, col, more) => {
    await clickCell(row, col);
    const down = Array.from({ length: more }, () => [{ type: 'keyDown', value: ARROW_DOWN }, { type: 'keyUp', value: ARROW_DOWN }]).flat();
    const actions = [{ type: 'keyDown', value: SHIFT }, ...down, { type: 'keyUp', value: SHIFT }];
    await s.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await s.cmd('DELETE', '/actions');
  };

  before(async () => {
    const numbers = join(dir, 'numbers.csv');
    writeFileSync(numbers, Array.from({ length: 30 }, (_, i) => `${i + 1},x`).join('\n'));
    const other = join(dir, 'other.csv');
    writeFileSync(other, '101,a\n102,b\n103,c');
    app = await startApp([numbers, other]);
    s = app.session;
    first = await s.waitFor(`${VIEW} return g && g.countRows() === 30 ? v.page().table : null;`);
    second = await s.waitFor(`return [...document.querySelectorAll('.sheet-tab-nav .nav-link')][1]?.dataset.table ?? null;`);
  });

  after(() => stopApp(app));

  test('a paste from the context menu into the selection shows the pasted values', { skip: !process.env.QUOR_DRAG_SOURCE }, async () => {
    await selectDown(0, 0, 2);
    await waitFigures('平均: 2個数: 3合計: 6', 'rows 1 to 3 selected');
    await settled(s);
    await saveScreenshot(s, 'status-bar-figures.png');
    await withClipboard('10\n20\n30', async () => {
      await contextMenu(s, 1, 0);
      await choose(s, '貼り付け');
      await s.waitFor(`${VIEW} return g.getDataAtCell(2, 0) === '30';`);
    });
    await waitFigures('平均: 20個数: 3合計: 60', 'after the paste');
    // The paste's three cells undone: the edits stay through reloads otherwise.
    for (let i = 0; i < 3; i++) {
      await contextMenu(s, 0, 0);
      await choose(s, '元に戻す');
    }
    await s.waitFor(`${VIEW} return v.edits.pendingEntries.length === 0 && g.getDataAtCell(2, 0) === '3';`);
  });

  test('a reload whose selection no longer fits shows nothing', async () => {
    await clickCell(8, 0);
    await waitFigures('平均: 9個数: 1合計: 9', 'row 9 selected');
    const cut = await s.invoke('invoke_query_console', { query: `UPDATE "${first}" SET deleted_at = 1 WHERE ordinal > 5` });
    assert.equal(cut.ok, true, cut.error);
    await clickCss('[data-tooltip="tooltip-sql-select"]');
    await waitView(first, 5);
    await waitFigures('', 'the selection is gone');
  });

  test('another tab shown, then the shown sheet closed: the figures of the selection each grid shows', async () => {
    await selectDown(0, 0, 1);
    await waitFigures('平均: 1.50個数: 2合計: 3', 'rows 1 and 2 selected');
    await clickCss(`.sheet-tab-nav .nav-link[data-table="${second}"]`);
    await waitView(second, 3);
    await waitFigures('', 'the other tab shown');
    await clickCell(1, 0);
    await waitFigures('平均: 102個数: 1合計: 102', 'a cell of the other sheet');

    await clickCss(`.sheet-tab-nav .nav-link[data-table="${second}"] .sheet-tab-close`);
    await waitView(first, 5);
    // The first sheet comes back with its selection.
    await waitFigures('平均: 1.50個数: 2合計: 3', 'the shown sheet closed');
    await idle(s);
    assert.equal(await figures(), '平均: 1.50個数: 2合計: 3');
    assert.deepEqual(await s.execute(`${VIEW} return g.getSelected();`), [[0, 0, 1, 0]]);
  });
});
